import QtQuick
import Duvo

// Four bars of growing height; those up to the level are filled in the row's colour.
Row {
    id: root

    required property int level   // 0 to 3
    required property color colour
    required property string accessibleName

    height: 24
    spacing: 3
    Accessible.role: Accessible.Indicator
    Accessible.name: root.accessibleName

    Repeater {
        model: 4
        Rectangle {
            required property int index
            objectName: "bar" + index
            anchors.bottom: parent.bottom
            width: 6
            height: 9 + 5 * index
            radius: 2
            color: index <= root.level ? root.colour : Theme.border
        }
    }
}
