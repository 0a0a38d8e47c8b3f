/* Resource numbers, dialog layouts and texts of the desktop program. Read by the C++ shells and by the Windows
   resource compiler, so it holds preprocessor definitions only. Texts are UTF-8. */
#ifndef WREN_APP_SHELL_RESOURCE_H
#define WREN_APP_SHELL_RESOURCE_H

#define IDR_MAINFRAME 128
#define IDD_ABOUTBOX 100
#define IDD_WREN_DIALOG 102
#define IDS_ABOUTBOX 101
#define IDM_ABOUTBOX 0x0010

#define IDC_GET_MACHINE_CODE 1000
#define IDC_MACHINE_CODE 1001
#define IDC_BUILD_ENVIRONMENT 1002

/* The main dialog, in dialog units. */
#define WREN_DLG_CX 343
#define WREN_DLG_CY 43
#define WREN_DLG_CAPTION "Velkar"
#define WREN_GET_CODE_TEXT "Velkar"
#define WREN_GET_CODE_X 136
#define WREN_GET_CODE_Y 22
#define WREN_BUTTON_CX 50
#define WREN_BUTTON_CY 14
#define WREN_EDIT_X 7
#define WREN_EDIT_Y 7
#define WREN_EDIT_CX 329
#define WREN_EDIT_CY 14
#define WREN_BUILD_ENV_TEXT "Button2"
#define WREN_BUILD_ENV_X 19
#define WREN_BUILD_ENV_Y 22

/* The About box, in dialog units. */
#define ABOUT_DLG_CX 170
#define ABOUT_DLG_CY 62
#define ABOUT_DLG_CAPTION "关于 Wren"
#define ABOUT_ICON_X 14
#define ABOUT_ICON_Y 14
#define ABOUT_ICON_CX 21
#define ABOUT_ICON_CY 20
#define ABOUT_TEXT_X 42
#define ABOUT_LINE1_Y 14
#define ABOUT_LINE2_Y 26
#define ABOUT_TEXT_CX 114
#define ABOUT_TEXT_CY 8
#define ABOUT_LINE2_TEXT "显示本机的机器码"
#define ABOUT_OK_TEXT "确定"
#define ABOUT_OK_X 113
#define ABOUT_OK_Y 41

/* String 101: the About item of the system menu. */
#define WREN_ABOUT_MENU_TEXT "关于 Wren(&A)..."

/* The dialog font of both templates. */
#define WREN_DLG_FONT_POINTS 9
#define WREN_DLG_FONT_FACE "MS Shell Dlg"

#endif
