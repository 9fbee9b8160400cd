import QtQuick
import Duvo

// The PIN keypad: 1–9, a gap, 0 and "⌫".
//
//   PinPad { target: pin; maxLength: 8 }
Column {
    id: root

    required property TextCell target
    property int maxLength: 8

    spacing: Theme.keypadSpacing

    PinPadModel {
        id: keys
        target: root.target
        maxLength: root.maxLength
    }

    Repeater {
        model: keys.rows

        Row {
            required property var modelData
            spacing: Theme.keypadSpacing

            Repeater {
                model: modelData

                Item {
                    id: place
                    required property var modelData
                    width: modelData.width
                    height: Theme.keyHeight

                    KeyButton {
                        anchors.fill: parent
                        visible: !place.modelData.gap
                        label: place.modelData.label
                        accessibleName: place.modelData.accessibleName
                        special: place.modelData.special
                        tapGroup: "pin"
                        onPressed: keys.press(place.modelData.index)
                    }
                }
            }
        }
    }
}
