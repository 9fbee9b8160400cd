import QtQuick
import QtTest

// What the tests of the window share: settle() and frame() to wait for what staff would see,
// and shoot() for the screenshots.
//
// A change of the state reaches the screens by the bridge's one queued call, but what it makes
// is on screen only with the next frame: a list view makes the delegates of the rows that came
// in, and a row or column places its items, when the window is polished just before drawing.
// That frame comes from a timer (on the offscreen platform) or the screen's refresh, so one
// turn of the event loop shows it only when the timer happens to be due, and a loaded machine
// often leaves the turn before it.
TestCase {
    id: testCase

    when: windowShown

    // What shoot() takes a picture of.
    property var app: null
    property Item shotRoot: app

    // The bridge's one queued call, and the frame after it.
    function settle() {
        wait(0)
        frame()
    }

    // The next frame, laid out and drawn; one is asked for, so it comes even when nothing
    // changed.
    function frame() {
        testCase.Window.window.update()
        verify(waitForRendering(testCase, 5000), "the window drew no frame")
    }

    function shoot(name) {
        if (!screenshotDir)
            return
        let done = false
        shotRoot.grabToImage(function(result) { result.saveToFile(screenshotDir + "/" + name + ".png"); done = true })
        tryVerify(function() { return done })
    }
}
