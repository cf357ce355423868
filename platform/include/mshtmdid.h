// Dispatch ids of the HTML control: the ambient download-control property
// that a host answers, and its bits.
#pragma once

#define DISPID_AMBIENT_DLCONTROL (-5512)

#define DLCTL_DLIMAGES 0x00000010
#define DLCTL_VIDEOS 0x00000020
#define DLCTL_BGSOUNDS 0x00000040
#define DLCTL_SILENT 0x40000000
