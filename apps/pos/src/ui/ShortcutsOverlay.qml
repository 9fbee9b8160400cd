import QtQuick
import Duvo

// The list of keyboard shortcuts over the whole window (desktop builds). Escape, while its
// layer is the top, and "Kapat" ask the root to close it.
//
//   Loader { active: RootKeys.shortcutsOpen; sourceComponent: ShortcutsOverlay {
//       kind: platformKind; onCloseRequested: RootKeys.shortcutsOpen = false } }
Rectangle {
    id: root

    required property int kind
    signal closeRequested()

    anchors.fill: parent
    color: Theme.shortcutsBackdrop
    Accessible.role: Accessible.Dialog
    Accessible.name: "Kısayollar"

    Layer {
        onKeyPressed: (event) => {
            if (event.key === "Escape") root.closeRequested()
        }
    }

    // Presses on the backdrop stay here instead of reaching the screen below.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
    }

    // The whole card is 736 px high: in a lower window it keeps a margin and its rows scroll.
    Rectangle {
        id: card
        objectName: "shortcutsCard"
        anchors.centerIn: parent
        width: Theme.overlayCardWidth
        height: Math.min(column.implicitHeight + 2 * Theme.overlayPadding, root.height - 2 * Theme.overlayMargin)
        radius: Theme.overlayRadius
        color: Theme.white

        Flickable {
            id: scroller
            objectName: "shortcutsScroller"
            anchors.fill: parent
            anchors.topMargin: Theme.overlayPadding
            anchors.bottomMargin: Theme.overlayPadding
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            interactive: contentHeight > height

            Column {
                id: column
                x: Theme.overlayPadding
                width: card.width - 2 * Theme.overlayPadding
                spacing: Theme.overlaySpacing

                UiText {
                    text: "Klavye kısayolları"
                    size: Theme.overlayTitleSize
                    font.weight: Theme.weightBold
                }

                Repeater {
                    model: RootKeys.shortcutRows(root.kind)

                    Rectangle {
                        required property var modelData
                        width: column.width
                        height: Theme.overlayRowHeight
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.border

                        UiText {
                            anchors.left: parent.left
                            anchors.leftMargin: Theme.overlayRowInset
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.description
                            size: Theme.overlayRowTextSize
                            color: Theme.grey
                        }
                        Rectangle {
                            anchors.right: parent.right
                            anchors.rightMargin: Theme.overlayRowInset
                            anchors.verticalCenter: parent.verticalCenter
                            width: cap.implicitWidth + 2 * Theme.keyCapPaddingX
                            height: cap.implicitHeight + 2 * Theme.keyCapPaddingY
                            radius: Theme.keyCapRadius
                            color: Theme.background
                            border.width: 1
                            border.color: Theme.border

                            UiText {
                                id: cap
                                anchors.centerIn: parent
                                text: modelData.caption
                                size: Theme.keyCapTextSize
                                font.weight: Theme.weightSemiBold
                            }
                        }
                    }
                }

                Button {
                    accessibleName: "Kısayolları kapat"
                    label: "Kapat"
                    primary: true
                    onPressed: root.closeRequested()
                }
            }
        }
    }
}
