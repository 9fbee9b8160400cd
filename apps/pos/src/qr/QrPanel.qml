import QtQuick
import Duvo

// The QR code of a text at most `boxSize` pixels square: the panel with its quiet zone, or an
// empty box of that size while there is nothing to encode (or it is too long for a QR code).
//
//   QrPanel { text: verificationLink; boxSize: 360 }
QrCode {
    id: root

    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.Graphic
    Accessible.name: valid ? "Eşleştirme QR kodu" : ""
}
