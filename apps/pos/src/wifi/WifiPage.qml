import QtQuick
import Duvo

ScreenPlaceholder {
    title: "Wi-Fi ve ağ"
    closeName: "Wi-Fi ekranını kapat"
    onCloseRequested: Commands.closeNetwork()
}
