import QtQuick
import Duvo

// The options of the product being added, group by group, with each group's rule, the check's
// message, and the add button carrying the price with the options chosen so far.
Rectangle {
    id: root

    required property OrderEntryModel entry
    // The height the panel leaves for the box; the groups scroll inside it when they need more.
    property real maxHeight: 800

    width: 760
    height: content.implicitHeight + 56
    radius: 24
    color: Theme.white

    Column {
        id: content
        x: 28
        y: 28
        width: root.width - 56
        spacing: 18

        // What the title, the message and the buttons take; the groups get the rest.
        readonly property real fixedHeight: title.implicitHeight + footer.implicitHeight + 2 * spacing
                                            + (errorLine.visible ? errorLine.implicitHeight + spacing : 0)

        UiText {
            id: title
            width: parent.width
            text: root.entry.dialogTitle
            size: 26
            font.weight: Theme.weightBold
            wrapMode: Text.Wrap
        }

        Flickable {
            id: groups
            width: parent.width
            height: Math.max(0, Math.min(sections.implicitHeight, root.maxHeight - 56 - content.fixedHeight))
            contentHeight: sections.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: sections
                width: groups.width
                spacing: 18

                Repeater {
                    model: root.entry.dialogGroups

                    Column {
                        id: section
                        required property var modelData
                        width: sections.width
                        spacing: 8

                        Row {
                            spacing: 10
                            UiText {
                                anchors.baseline: rule.baseline
                                text: section.modelData.name
                                size: 18
                                font.weight: Theme.weightSemiBold
                            }
                            UiText {
                                id: rule
                                text: section.modelData.rule
                                size: 14
                                color: Theme.grey
                            }
                        }

                        // Many options wrap onto further lines.
                        Flow {
                            width: parent.width
                            spacing: 10

                            Repeater {
                                model: section.modelData.options

                                ModifierOption {
                                    required property var modelData
                                    entry: root.entry
                                    option: modelData
                                    group: section.modelData
                                }
                            }
                        }
                    }
                }
            }
        }

        UiText {
            id: errorLine
            visible: root.entry.hasModifierError
            width: parent.width
            text: root.entry.modifierError
            size: 16
            color: Theme.red
            wrapMode: Text.Wrap
            Accessible.name: "Seçim hatası"
        }

        Row {
            id: footer
            spacing: 12

            Button {
                label: "Vazgeç"
                accessibleName: "Seçimden vazgeç"
                onPressed: root.entry.closeModifierDialog()
            }
            Button {
                label: root.entry.addLabel
                accessibleName: "Sepete ekle"
                primary: true
                onPressed: root.entry.addWithModifiers()
            }
        }
    }
}
