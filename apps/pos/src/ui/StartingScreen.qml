import QtQuick
import Duvo

// What the window shows before the controller has a state to show.
EmptyState { title: "Duvo açılıyor…" }
