import QtQuick
import Duvo

ScreenPlaceholder {
    title: "Gün sonu"
    closeName: "Gün sonunu kapat"
    onCloseRequested: Commands.closeDayClose()
}
