import QtQuick
import Duvo

// The bill screen's top bar: back to the tables, the table and its room; with a bill, its
// number, opening time and status.
Rectangle {
    id: root

    required property BillContext bill
    readonly property var h: bill.header

    height: 72
    color: Theme.white
    border.width: 1
    border.color: Theme.border

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16

        Button {
            anchors.verticalCenter: parent.verticalCenter
            accessibleName: "Masalara dön"
            label: "‹ Masalar"
            onPressed: root.bill.leave()
        }
        UiText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Masa " + root.h.tableLabel
            size: 26
            font.weight: Theme.weightBold
            Accessible.role: Accessible.Heading
            Accessible.name: "Adisyon başlığı"
        }
        UiText {
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: root.h.roomName
            size: 18
            color: Theme.grey
        }
    }

    Row {
        visible: root.h.hasDetail
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        UiText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.h.numberLabel
            size: 18
            color: Theme.grey
        }
        UiText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.h.opened
            size: 18
            color: Theme.grey
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: pill.implicitWidth + 24
            height: pill.implicitHeight + 8
            radius: 12
            color: root.h.statusFill
            Accessible.role: Accessible.StaticText
            Accessible.name: "Adisyon durumu " + root.h.statusText

            UiText {
                id: pill
                anchors.centerIn: parent
                text: root.h.statusText
                size: 15
                color: Theme.white
            }
        }
    }
}
