import QtQuick
import Duvo

// A push button: 52 px high, at least 104 px wide, growing with its caption.
//
//   Button { accessibleName: "Kapat"; label: "Kapat"; primary: true; onPressed: … }
Interactive {
    id: root

    property string label
    property bool primary: false

    implicitHeight: Theme.touchHeight
    implicitWidth: Math.max(Theme.buttonMinWidth, caption.implicitWidth + 2 * Theme.buttonPaddingX)
    radius: Theme.buttonRadius
    fill: primary ? Theme.primary : Theme.white
    borderWidth: primary ? 0 : Theme.buttonBorderWidth
    borderColor: Theme.border

    UiText {
        id: caption
        anchors.centerIn: parent
        text: root.label
        size: Theme.buttonFontSize
        font.weight: Theme.weightSemiBold
        color: root.primary ? Theme.white : Theme.ink
    }
}
