import QtQuick
import Duvo

// An address editor that replaces the settings' main view: its header, the field being typed,
// an optional hint, the button that takes the address, and the on-screen text keyboard while
// the keyboards are shown. The model edits the text; this only lays it out.
//
//   SettingsEditorView { title: "Yazıcı adresi"; target: model.printerText; … onConfirmed: … }
Rectangle {
    id: root

    required property string title
    required property string caption
    required property string placeholder
    required property TextCell target
    required property BoolCell symbols
    required property BoolCell shift
    required property int maxChars
    required property string buttonLabel
    required property string buttonName
    property string hint  // empty: none
    property bool keyboardShown: true

    signal back()
    signal confirmed()

    anchors.fill: parent
    color: Theme.background

    SettingsHeader {
        id: header
        title: root.title
        onBack: root.back()
    }

    Column {
        x: 32
        y: header.height + 32
        width: root.width - 64
        spacing: 16

        TextField {
            width: parent.width
            caption: root.caption
            placeholder: root.placeholder
            value: root.target.value
            focused: true
        }
        UiText {
            width: parent.width
            visible: root.hint.length > 0
            text: root.hint
            size: 15
            color: Theme.grey
            wrapMode: Text.Wrap
        }
        Button {
            label: root.buttonLabel
            accessibleName: root.buttonName
            primary: true
            onPressed: root.confirmed()
        }
    }

    Loader {
        active: root.keyboardShown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: TextKeyboard {
            target: root.target
            symbols: root.symbols
            shift: root.shift
            maxChars: root.maxChars
        }
    }
}
