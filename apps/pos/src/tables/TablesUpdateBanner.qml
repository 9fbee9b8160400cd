import QtQuick
import Duvo

// "Yeni sürüm var: {version}  İndir": the whole pill opens the download page.
Interactive {
    id: root

    property string text

    accessibleName: "Yeni sürüm indir"
    implicitHeight: 40
    implicitWidth: row.implicitWidth + 28
    radius: 20
    fill: Theme.highlightFill
    borderWidth: 1.5
    borderColor: Theme.primary

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        UiText {
            text: root.text
            size: 16
            color: Theme.primary
        }
        UiText {
            text: "İndir"
            size: 16
            font.weight: Theme.weightSemiBold
            color: Theme.primary
        }
    }
}
