import QtQuick
import Duvo

// A preset percentage of the discount dialog: "%10", named "İndirim %10".
Chip {
    id: root

    required property BillContext bill
    required property var preset  // {label, name, selected, basisPoints}

    accessibleName: preset.name
    label: preset.label
    selected: preset.selected
    onPressed: bill.chooseDiscountPercent(preset.basisPoints)
}
