import QtQuick
import Duvo

// The Turkish Q keyboard with a letters and a symbols layer. It types into `target`; the
// layer and Shift live in the caller's cells, so a keyboard hidden and shown again comes back
// as it was.
//
//   TextCell { id: note }  BoolCell { id: symbols }  BoolCell { id: shift }
//   TextKeyboard { target: note; symbols: symbols; shift: shift; maxChars: 200 }
Rectangle {
    id: root

    required property TextCell target
    required property BoolCell symbols
    required property BoolCell shift
    required property int maxChars

    // One width for both layers: that of the widest letters row.
    implicitWidth: keys.naturalWidth(Theme.keyboardSpacing) + Theme.keyboardPaddingLeft
                   + Theme.keyboardPaddingRight
    implicitHeight: rows.implicitHeight + Theme.keyboardPaddingTop + Theme.keyboardPaddingBottom
    color: Theme.background
    border.width: 1
    border.color: Theme.border

    TextKeyboardModel {
        id: keys
        target: root.target
        symbols: root.symbols
        shift: root.shift
        maxChars: root.maxChars
    }

    Column {
        id: rows
        x: Theme.keyboardPaddingLeft
        y: Theme.keyboardPaddingTop
        width: root.width - Theme.keyboardPaddingLeft - Theme.keyboardPaddingRight
        spacing: Theme.keyboardSpacing

        Repeater {
            model: keys.rows

            Row {
                id: line
                required property var modelData
                // A row wider than the panel (the symbols' third row, or a narrow window)
                // narrows its keys to fit; the gaps stay.
                readonly property real gaps: (modelData.length - 1) * Theme.keyboardSpacing
                readonly property real keysWidth: modelData.reduce((sum, key) => sum + key.width, 0)
                readonly property real fit: Math.min(1, Math.max(0, rows.width - gaps) / keysWidth)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Theme.keyboardSpacing

                Repeater {
                    model: modelData

                    Item {
                        id: place
                        required property var modelData
                        // A key of the layout being replaced may outlive its face for a moment.
                        readonly property var face: keys.faces[modelData.index]
                                                    || ({ label: "", accessibleName: "", special: false })
                        width: modelData.width * line.fit
                        height: Theme.keyHeight

                        KeyButton {
                            anchors.fill: parent
                            visible: !place.modelData.gap
                            label: place.face.label
                            accessibleName: place.face.accessibleName
                            special: place.face.special
                            tapGroup: "keyboard"
                            onPressed: keys.press(place.modelData.index)
                        }
                    }
                }
            }
        }
    }
}
