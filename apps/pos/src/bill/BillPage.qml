import QtQuick
import Duvo

Item {
    anchors.fill: parent
    BillContext { id: context }
    ScreenPlaceholder {
        title: "Adisyon"
        closeName: "Adisyonu kapat"
        onCloseRequested: Commands.closeBillView()
    }
}
