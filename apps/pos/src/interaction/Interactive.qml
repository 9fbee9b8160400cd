import QtQuick
import Duvo

// The base of every pressable element: draws the element's face and, on the desktop builds,
// the hover fill, the hand cursor and the keyboard focus ring. Focus comes by Tab only, never
// by a click, so Enter or Space in a form never presses the last button clicked again.
//
//   Interactive { accessibleName: "Kapat"; fill: Theme.white; onPressed: … ; UiText { … } }
//
// One tap is one action: an element that the next action can replace in place (the payment's
// submit after a share is paid, an order's status buttons) names its subject and what it does
// for it now; presses that come within Theme.tapGuardMs after that changed are ignored.
//
//   Button { tapSubject: "order " + key; tapAction: status; … }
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

    signal pressed()

    // Every press goes through here.
    function press() {
        if (tapSubject.length > 0 && !Interaction.tapAllowed(tapSubject))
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
        onClicked: root.press()
    }
}
