# 0 "res/quillow.rc"
# 1 "res/quillow.rc"
# 3 "res/quillow.rc" 2
# 4 "res/quillow.rc" 2
101 MENU
BEGIN
    POPUP "File"
    BEGIN
        MENUITEM "Close", 40005
    END
    POPUP "Help"
    BEGIN
        MENUITEM "About", 40004
    END
END
109 DIALOGEX 0, 0, 312, 186
STYLE (0x0040L | 0x0008L) | 0x0080L | 0x0800L | 0x80000000L | 0x10000000L | 0x00C00000L | 0x00080000L | 0x00020000L
CAPTION "About Quillow"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    DEFPUSHBUTTON "OK", 1, 255, 165, 50, 14
    EDITTEXT 1003, 7, 7, 298, 152, 0x0004L | 0x0040L | 0x0800L | 0x00200000L
END
113 ICON "quillow.ico"
107 BINARY "demo.torrent"
110 TEXT "about-crlf.txt"
1 ((LPSTR)((ULONG_PTR)((WORD)(24)))) "quillow.manifest"
1 VERSIONINFO
FILEVERSION 1,0,0,2
PRODUCTVERSION 1,0,0,2
FILEFLAGSMASK 0x3F
FILEFLAGS 0
FILEOS 0x40004
FILETYPE 0x1
FILESUBTYPE 0
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904B0"
        BEGIN
            VALUE "FileDescription", "Quillow"
            VALUE "FileVersion", "1.0.0.2"
            VALUE "InternalName", "Quillow"
            VALUE "ProductName", "Quillow"
            VALUE "ProductVersion", "1.0.0.2"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
