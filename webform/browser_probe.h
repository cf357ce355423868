#pragma once

// Whether the system web-browser control can be hosted: its library reports
// major version 5 or later. Decided on the first call; later calls repeat it.
bool BrowserAvailable();
