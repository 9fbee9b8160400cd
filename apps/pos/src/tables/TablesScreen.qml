import QtQuick
import Duvo

ScreenPlaceholder {
    title: "Masalar"
    hint: Pos.businessName
}
