import QtQuick
import Duvo

// The base of every pressable element: draws the element's face and, on the desktop builds,
// the hover fill, the hand cursor and the keyboard focus ring. Focus comes by Tab only, never
// by a click, so Enter or Space in a form never presses the last button clicked again.
//
//   Interactive { accessibleName: "Kapat"; fill: Theme.white; onPressed: … ; UiText { … } }
//
// One tap is one action, judged where the finger lands: for Theme.tapGuardMs after a press that
// an element acted on, a press within Theme.tapRadius of it is dropped, on whatever came under
// the finger and on the same element alike (the second press of a double tap). Keys that are
// pressed over and over on purpose share a tapGroup and keep every press after a key of their
// group, their own included. An element that the next action can replace in place (the
// payment's submit after a share is paid, an order's status buttons) names its subject and
// what it does for it now; presses on it within the guard after that changed are dropped too.
// A key that a screen turns into an element's action (Enter for the form's button) calls that
// element's press(), so that it is judged like a tap on it.
//
//   Button { tapSubject: "order " + key; tapAction: status; … }
//   KeyButton { tapGroup: "pin"; … }
Item {
    id: root

    property string accessibleName
    property color fill: "transparent"
    property real borderWidth: 0
    property color borderColor: "transparent"
    property real radius: 0

    // The element's children are drawn above its face.
    default property alias content: contentArea.data

    // The bill, the order…: shared by the buttons that replace each other, also across
    // delegates made anew. Empty: no guard.
    property string tapSubject
    // What a press does for the subject now (its status, the amount left).
    property string tapAction
    // Keys pressed over and over on purpose ("pin", "keyboard"…); empty: none.
    property string tapGroup

    signal pressed()

    // Every press goes through here: a key or an accessibility tool presses the middle, as a
    // finger on the element would.
    function press() {
        pressAt(width / 2, height / 2)
    }
    // A press at a point of the element (its own coordinates).
    function pressAt(x, y) {
        const at = root.mapToItem(null, x, y)
        if (!Interaction.tapPress(tapSubject, at.x, at.y, tapGroup))
            return
        root.pressed()
    }

    property bool tapNoteReady: false
    property string tapNoted
    function noteTap() {
        if (tapNoted !== tapSubject) {
            if (tapNoted.length > 0)
                Interaction.tapGone(tapNoted)
            tapNoted = tapSubject
            if (tapNoted.length > 0)
                Interaction.tapMade(tapNoted, tapAction)
        } else if (tapNoted.length > 0) {
            Interaction.tapChanged(tapNoted, tapAction)
        }
    }
    onTapSubjectChanged: if (tapNoteReady) noteTap()
    onTapActionChanged: if (tapNoteReady) noteTap()
    Component.onCompleted: { tapNoteReady = true; noteTap() }
    Component.onDestruction: if (tapNoted.length > 0) Interaction.tapGone(tapNoted)

    readonly property bool physicalKeyboard: Interaction.physicalKeyboard
    readonly property bool hovered: physicalKeyboard && mouse.containsMouse
    readonly property bool focusRing: physicalKeyboard && activeFocus
    // What the face shows now (tests read it).
    readonly property color shownFill: hovered ? Interaction.hoverColour(fill) : fill

    activeFocusOnTab: physicalKeyboard

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.focusable: physicalKeyboard
    Accessible.onPressAction: root.press()

    Keys.onPressed: (event) => {
        if (!root.physicalKeyboard || event.isAutoRepeat) return
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            root.press()
        }
    }

    Rectangle {
        id: face
        anchors.fill: parent
        radius: root.radius
        color: root.shownFill
        border.width: root.focusRing ? Theme.focusRingWidth : root.borderWidth
        border.color: root.focusRing ? Theme.primary : root.borderColor
    }

    Item {
        id: contentArea
        anchors.fill: parent
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: root.physicalKeyboard
        cursorShape: root.physicalKeyboard ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: (event) => root.pressAt(event.x, event.y)
    }
}
