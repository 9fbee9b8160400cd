import QtQuick
import QtQuick.Controls as Controls
import Duvo

// The room's tables as cards that wrap onto further lines. It scrolls on every kind: by touch
// on the kiosk, with a scroll bar as well on the desktops, so no table is out of reach.
Flickable {
    id: root

    required property var tables
    property bool desktop: true

    signal opened(string id)

    objectName: "tableList"
    clip: true
    contentWidth: width
    contentHeight: flow.implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    Controls.ScrollBar.vertical: Controls.ScrollBar {
        visible: root.desktop
        policy: root.contentHeight > root.height ? Controls.ScrollBar.AlwaysOn : Controls.ScrollBar.AsNeeded
    }

    Flow {
        id: flow
        width: root.width
        spacing: 14

        Repeater {
            model: root.tables
            delegate: TableCard {
                required property string key
                onPressed: root.opened(key)
            }
        }
    }
}
