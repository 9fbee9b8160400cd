import QtQuick
import Duvo

// The amount keypad: 1–9, "," 0 "⌫". Each press hands the key to the money rule, which edits
// the target's text.
//
//   AmountPad { target: amount; prefix: "Tuş" }
Column {
    id: root

    required property TextCell target
    property string prefix: "Tuş"

    spacing: Theme.keypadSpacing

    AmountPadModel {
        id: keys
        target: root.target
        prefix: root.prefix
    }

    Repeater {
        model: keys.rows

        Row {
            required property var modelData
            spacing: Theme.keypadSpacing

            Repeater {
                model: modelData

                KeyButton {
                    required property var modelData
                    width: modelData.width
                    label: modelData.label
                    accessibleName: modelData.accessibleName
                    special: modelData.special
                    tapGroup: "amount"
                    onPressed: keys.press(modelData.index)
                }
            }
        }
    }
}
