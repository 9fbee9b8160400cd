import QtQuick
import Duvo

// The till's main screen: the header, the selected room's tables as a floor plan or a list,
// and the pending-work panel on the right. Everything comes from the view model; every press
// is a command.
Rectangle {
    id: root

    color: Theme.background

    TablesModel {
        id: tablesModel
        screenWidth: root.width
        screenHeight: root.height
    }

    Column {
        anchors.fill: parent

        // Header.
        Rectangle {
            id: header
            width: parent.width
            height: 72
            color: Theme.white
            border.width: 1
            border.color: Theme.border

            // One row: the left group takes what the right group leaves (less a gap) and gives
            // way first, the business name before the device, so nothing overlaps.
            Row {
                id: headerLeft
                objectName: "headerLeft"
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, header.width - 48 - headerRight.width - 20)
                spacing: 12
                clip: true

                UiText {
                    id: businessName
                    objectName: "businessName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, Math.min(implicitWidth, headerLeft.width - headerLeft.spacing - deviceText.width))
                    text: tablesModel.businessName
                    size: 22
                    font.weight: Theme.weightBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                UiText {
                    id: deviceText
                    objectName: "deviceText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, headerLeft.width)
                    text: tablesModel.deviceText
                    size: 18
                    color: Theme.grey
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            Row {
                id: headerRight
                objectName: "headerRight"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 20

                Loader {
                    anchors.verticalCenter: parent.verticalCenter
                    active: !tablesModel.kiosk && tablesModel.updateShown
                    visible: active
                    sourceComponent: TablesUpdateBanner {
                        text: tablesModel.updateText
                        onPressed: Platform.openUrl(tablesModel.updateLink)
                    }
                }
                Loader {
                    anchors.verticalCenter: parent.verticalCenter
                    active: tablesModel.kiosk
                    visible: active
                    sourceComponent: TablesNetworkButton {
                        label: tablesModel.networkLabel
                        onPressed: tablesModel.openNetwork()
                    }
                }
                ConnectionPill {
                    anchors.verticalCenter: parent.verticalCenter
                    kind: Pos.link.kind
                    retryInSecs: Pos.link.retryInSecs
                }
                Button {
                    anchors.verticalCenter: parent.verticalCenter
                    accessibleName: "Gün sonu"
                    label: "Gün sonu"
                    onPressed: tablesModel.openDayClose()
                }
                Button {
                    anchors.verticalCenter: parent.verticalCenter
                    accessibleName: "Ayarlar"
                    label: "Ayarlar"
                    onPressed: tablesModel.openSettings()
                }
                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: tablesModel.businessDay
                    size: 18
                    color: Theme.grey
                }
                TablesClock {
                    anchors.verticalCenter: parent.verticalCenter
                    screenModel: tablesModel
                }
            }
        }

        // Body: the tables column and the panel.
        Row {
            width: parent.width
            height: parent.height - header.height

            Item {
                id: tablesColumn
                width: parent.width - panel.width
                height: parent.height

                Item {
                    id: tabRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 24
                    height: 52

                    Row {
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10

                        Repeater {
                            model: tablesModel.rooms
                            delegate: RoomTab {
                                required property string key
                                required property string name
                                required property bool selected
                                required property string tabName
                                caption: name
                                chosen: selected
                                accessibleName: tabName
                                onPressed: tablesModel.selectRoom(key)
                            }
                        }
                    }

                    Button {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        accessibleName: "Görünüm"
                        label: tablesModel.toggleLabel
                        onPressed: tablesModel.toggleView()
                    }
                }

                // What the room shows: the empty state, the list or the plan.
                Item {
                    id: content
                    objectName: "tablesContent"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: tabRow.bottom
                    anchors.bottom: parent.bottom
                    anchors.leftMargin: 24
                    anchors.rightMargin: 24
                    anchors.topMargin: 20
                    anchors.bottomMargin: 24

                    Loader {
                        anchors.fill: parent
                        sourceComponent: tablesModel.empty ? emptyRoom : (tablesModel.listView ? tableList : floorPlan)
                    }

                    Component {
                        id: emptyRoom
                        Item {
                            EmptyState {
                                title: "Bu odada masa yok"
                                hint: "Masalar panelde “Masalar” sayfasından eklenir."
                            }
                        }
                    }

                    Component {
                        id: tableList
                        TableList { tables: tablesModel.tables; desktop: !tablesModel.kiosk; onOpened: (id) => tablesModel.openTable(id) }
                    }

                    Component {
                        id: floorPlan
                        Item {
                            Rectangle {
                                objectName: "planBox"
                                width: tablesModel.planWidth
                                height: tablesModel.planHeight
                                radius: 20
                                color: Theme.white
                                border.width: 1
                                border.color: Theme.border

                                Repeater {
                                    model: tablesModel.tables
                                    delegate: TableTile {
                                        required property string key
                                        onPressed: tablesModel.openTable(key)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            PendingPanel {
                id: panel
                width: 440
                height: parent.height
                screenModel: tablesModel
            }
        }
    }
}
