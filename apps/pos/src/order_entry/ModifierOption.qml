import QtQuick
import Duvo

// One option of a modifier group, named "Seçenek {}"; a group of one choice swaps it for the
// one chosen before.
Chip {
    id: root

    required property OrderEntryModel entry
    required property var option  // {id, label, accessibleName}
    required property var group   // {ids, single}

    label: option.label
    accessibleName: option.accessibleName
    selected: entry.chosen.indexOf(option.id) >= 0
    onPressed: entry.toggleOption(option.id, group.ids, group.single)
}
