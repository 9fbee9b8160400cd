import QtQuick
import Duvo

Item {
    required property BillContext bill
    anchors.fill: parent
}
