import QtQuick
import Duvo

ScreenPlaceholder {
    title: "Ayarlar"
    closeName: "Ayarları kapat"
    onCloseRequested: Commands.closeSettings()
}
