import QtQuick
import Duvo

// One product of the grid: its name and its price, or why it cannot be ordered ("Tükendi",
// "Fiyatsız"). Unavailable tiles stay pressable; the tap does nothing.
Interactive {
    id: root

    required property string name
    required property string secondLine
    required property bool alert
    required property bool unavailable

    width: 180
    height: 104
    radius: 16
    fill: unavailable ? Theme.background : Theme.white
    borderWidth: 1
    borderColor: Theme.border
    accessibleName: "Ürün " + name
    // Tapped over and over to add more.
    tapGroup: "products"

    Column {
        x: 14
        y: 14
        width: root.width - 28
        spacing: 6

        UiText {
            width: parent.width
            text: root.name
            size: 17
            font.weight: Theme.weightSemiBold
            color: root.unavailable ? Theme.grey : Theme.ink
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        UiText {
            text: root.secondLine
            size: 15
            color: root.alert ? Theme.red : Theme.grey
        }
    }
}
