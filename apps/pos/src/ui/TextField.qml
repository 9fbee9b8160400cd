import QtQuick
import Duvo

// A caption over a white box showing a field's value (dots when secret, the placeholder in
// grey when empty) and the caret while the field has the focus. A pure view: the screen owns
// the value and the focus, types into the value with the field keys or an on-screen keyboard,
// and gives the press action. A sensitive value never reaches the accessibility tools, also
// while it is shown in clear (a password with "show" on); a secret one never does anyway.
//
//   TextField { caption: "PIN"; placeholder: "PIN"; value: pin.value; secret: true; focused: true }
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
                id: line
                x: Math.min(0, viewport.width - width)
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.caretGap

                UiText {
                    objectName: "shown"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.shownText.length > 0 ? root.shownText : root.placeholder
                    color: root.shownText.length > 0 ? Theme.ink : Theme.grey
                    size: Theme.fieldTextSize
                    // A secret value, even as dots, stays out of accessibility tools.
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
