// Ids of the program's resources and of the controls and commands they define.
#pragma once

#define IDR_MAINMENU 101
#define IDR_TORRENT 107
#define IDD_ABOUT 109
#define IDR_ABOUT_TEXT 110
#define IDI_MAIN 113

#define IDC_ABOUT_TEXT 1003

#define IDM_HELP_ABOUT 40004
#define IDM_FILE_CLOSE 40005
