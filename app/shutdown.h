#pragma once

// Runs when the main window is destroyed: stops the ticks, saves resume data,
// deletes the session and ends the message loop.
void ShutdownApplication();

// Called after every tick: completes a shutdown that was reached from inside
// that tick and therefore had to leave the session alone until it returned.
void FinishDeferredShutdown();
