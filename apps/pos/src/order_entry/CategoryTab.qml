import QtQuick
import Duvo

// One category of the strip above the product grid; ink while it is the category shown.
Chip {
    required property string categoryId
    required property string name
    required selected

    label: name
    accessibleName: "Kategori " + name
}
