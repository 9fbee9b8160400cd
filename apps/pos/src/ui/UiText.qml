import QtQuick
import Duvo

// Every text of the till: plain text only (names, notes and server messages come from outside),
// at a size cut to whole pixels. Family and colour default to the application's and can be set.
//
//   UiText { text: "Bağlı"; size: 16 }
Text {
    property real size: 16

    textFormat: Text.PlainText
    color: Theme.ink
    font.family: Theme.fontFamily
    font.pixelSize: Ui.pixelSize(size)
}
