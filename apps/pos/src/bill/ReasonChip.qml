import QtQuick
import Duvo

// One of the discount's fixed reasons, named "Gerekçe {}".
Chip {
    id: root

    required property BillContext bill
    required property var reason  // {label, name, selected, index}

    accessibleName: reason.name
    label: reason.label
    selected: reason.selected
    onPressed: bill.chooseDiscountReason(reason.index)
}
