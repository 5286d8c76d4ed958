// What the web backend's files share among themselves (not part of the host layer).
#pragma once

// Called at the end of everything the page calls in for: once the shell has stopped running,
// stops the timer, shuts the program down and tells the page.
void web_after_event();
