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
