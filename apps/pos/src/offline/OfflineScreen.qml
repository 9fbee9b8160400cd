import QtQuick
import Duvo

// Over the whole window while the cloud cannot be reached: what is wrong, the network's state,
// the countdown to the next attempt, a retry now (also F5 on a desktop keyboard) and, on the
// kiosk, the Wi-Fi settings. It goes away by itself when the link comes back.
Rectangle {
    id: root

    required property var network       // NetworkPart.status
    required property real nextRetryAt   // ms since the epoch
    required property real lastOnline    // ms; NaN: never since start
    required property string zone
    required property int reason         // OfflineReason
    property int tick: 0

    readonly property var view: OfflineText.view(root.network, root.reason, root.lastOnline, root.zone,
                                                 Platform.kind)

    anchors.fill: parent
    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 200 / 255)
    Accessible.role: Accessible.Dialog
    Accessible.name: "Bağlantı yok ekranı"

    Layer {
        onKeyPressed: (event) => {
            if (event.key === "F5") Commands.retryNow()
        }
    }

    Timer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: root.tick++
    }

    // Presses on the backdrop stay here instead of reaching the screen below.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
    }

    Rectangle {
        anchors.centerIn: parent
        width: 620
        height: card.implicitHeight + 72
        radius: 28
        color: Theme.white

        Column {
            id: card
            x: 36
            y: 36
            width: parent.width - 72
            spacing: 18

            UiText {
                text: root.view.title
                size: 36
                font.weight: Theme.weightBold
            }
            Row {
                spacing: 14
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    radius: 8
                    color: Theme.red
                }
                UiText {
                    objectName: "headline"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.view.headline
                    size: 22
                    font.weight: Theme.weightSemiBold
                    color: Theme.red
                }
            }
            UiText {
                objectName: "explanation"
                width: parent.width
                text: root.view.explanation
                size: 17
                color: Theme.grey
                wrapMode: Text.Wrap
            }
            // The status block: the desktop's hint, then the rows as one boxed list.
            Column {
                width: parent.width
                spacing: 12
                UiText {
                    width: parent.width
                    visible: text.length > 0
                    text: root.view.hint
                    size: 17
                    color: Theme.grey
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Ağ yönlendirmesi"
                }
                Column {
                    width: parent.width
                    spacing: -1  // neighbouring rows share their border
                    Repeater {
                        model: root.view.rows
                        StatusRow {
                            required property var modelData
                            width: card.width
                            label: modelData.label
                            value: modelData.value
                            alert: modelData.alert
                        }
                    }
                }
            }
            UiText {
                objectName: "countdown"
                text: OfflineText.countdown(root.nextRetryAt, root.tick)
                size: 18
                color: Theme.grey
            }
            Row {
                spacing: 12
                Button {
                    visible: root.view.wifiButton
                    label: "Wi-Fi ayarları"
                    accessibleName: "Bağlantı yok Wi-Fi ayarları"
                    primary: true
                    onPressed: Commands.openNetwork()
                }
                Button {
                    label: "Şimdi dene"
                    accessibleName: "Şimdi dene"
                    primary: root.view.retryPrimary
                    onPressed: Commands.retryNow()
                }
            }
            UiText {
                width: parent.width
                text: root.view.reassurance
                size: 15
                color: Theme.grey
                wrapMode: Text.Wrap
            }
        }
    }
}
