import QtQuick
import Duvo

// The dialogs' text field: the shared field's look, and a value that never reaches the
// accessibility tree while it is sensitive (the password stays out of it also while shown in
// clear, the PIN always). A pure view: the page owns the value and the focus.
//
//   WifiField { caption: "Duvo PIN'i"; value: model.pin.value; secret: true; sensitive: true }
Column {
    id: root

    property string caption
    property string value
    property bool secret: false
    property bool sensitive: false
    property bool focused: false
    property string placeholder

    signal pressed()

    readonly property string shownText: Ui.shownText(value, secret)

    width: parent ? parent.width : implicitWidth
    spacing: Theme.fieldSpacing

    UiText {
        text: root.caption
        size: Theme.fieldCaptionSize
        color: Theme.grey
    }

    Interactive {
        id: box
        objectName: "box"
        width: root.width
        height: Theme.fieldHeight
        radius: Theme.fieldRadius
        fill: Theme.white
        borderWidth: root.focused ? Theme.fieldFocusedBorderWidth : Theme.fieldBorderWidth
        borderColor: root.focused ? Theme.primary : Theme.border
        accessibleName: "Alan " + root.caption
        onPressed: root.pressed()

        // A value wider than the box keeps its end, and the caret, in view.
        Item {
            id: viewport
            x: Theme.fieldPaddingX
            width: parent.width - 2 * Theme.fieldPaddingX
            height: parent.height
            clip: true

            Row {
                x: Math.min(0, viewport.width - width)
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.caretGap

                UiText {
                    objectName: "shown"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.shownText.length > 0 ? root.shownText : root.placeholder
                    color: root.shownText.length > 0 ? Theme.ink : Theme.grey
                    size: Theme.fieldTextSize
                    Accessible.ignored: root.secret || root.sensitive
                }
                Rectangle {
                    objectName: "caret"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.focused
                    width: Theme.caretWidth
                    height: Theme.caretHeight
                    color: Theme.primary
                }
            }
        }
    }
}
