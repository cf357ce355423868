// The container as the control sees it: its client site and what the site
// answers for — the in-place site, the document host's UI handler and the
// ambient properties.
#pragma once

#include <ole2.h>

#include "browser/com_object.h"

namespace browser {

class HostSite {
 public:
  // Keeps `site` (null lets the container go).
  void Attach(IOleClientSite* site);
  IOleClientSite* ClientSite() const { return site_.Get(); }

  // In-place activation through `activeSite`, else the client site: the
  // window the control is shown in and its position there. False when the
  // site refuses or has no window.
  bool ActivateInPlace(IOleClientSite* activeSite, HWND* window, RECT* position);
  void DeactivateInPlace();
  // Asks the container to move the control; it answers with SetObjectRects.
  void RequestPosition(const RECT& position);

  // The document host's options (DOCHOSTUIFLAG_…), 0 when it gives none.
  DWORD HostInfoFlags() const;
  // The ambient download control (DLCTL_…), 0 when the site does not answer.
  LONG DownloadControl() const;
  // Offers the page's context menu at `at` (screen pixels) to the document
  // host: true when it claims it, and the page's own menu is not shown.
  bool ClaimContextMenu(POINT at) const;

 private:
  ComRef<IOleClientSite> site_;
  ComRef<IOleInPlaceSite> inPlace_;  // while active in place
};

}  // namespace browser
