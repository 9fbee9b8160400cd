import QtQuick

// Finding elements as accessibility tools see them.
QtObject {
    // The first visible item under root (itself included) whose accessible name is name.
    function find(root, name) {
        if (!root)
            return null
        if (root.visible && root.Accessible.name === name)
            return root
        const children = root.children || []
        for (let i = 0; i < children.length; ++i) {
            const found = find(children[i], name)
            if (found)
                return found
        }
        return null
    }

    // Every non-empty accessible name under root, in tree order.
    function names(root) {
        let out = []
        if (!root)
            return out
        if (root.Accessible.name)
            out.push(root.Accessible.name)
        const children = root.children || []
        for (let i = 0; i < children.length; ++i)
            out = out.concat(names(children[i]))
        return out
    }

    // The accessible name of the pressable element that a press at (x, y) of root's
    // coordinates lands on (the last one in tree order that holds the point), or "".
    function pressableAt(root, x, y) {
        let found = ""
        const walk = function(item) {
            if (!item || !item.visible)
                return
            const p = item.mapFromItem(root, x, y)
            if (item.Accessible.role === Accessible.Button && item.Accessible.name
                    && p.x >= 0 && p.y >= 0 && p.x < item.width && p.y < item.height)
                found = item.Accessible.name
            const children = item.children || []
            for (let i = 0; i < children.length; ++i)
                walk(children[i])
        }
        walk(root)
        return found
    }

    // Every text shown under root.
    function texts(root) {
        let out = []
        if (!root)
            return out
        if (root.text !== undefined && typeof root.text === "string" && root.visible)
            out.push(root.text)
        const children = root.children || []
        for (let i = 0; i < children.length; ++i)
            out = out.concat(texts(children[i]))
        return out
    }
}
