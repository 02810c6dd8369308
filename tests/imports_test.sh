#!/bin/sh
# tonegrid.exe imports only DLLs that come with Windows itself, so that it
# runs with nothing installed beside it.
#   imports_test.sh OBJDUMP PROGRAM
set -eu
windows="advapi32.dll comctl32.dll comdlg32.dll gdi32.dll gdiplus.dll imm32.dll kernel32.dll
msvcrt.dll ole32.dll oleaut32.dll shell32.dll user32.dll uuid.dll winspool.drv ws2_32.dll"
dlls=$("$1" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
if [ -z "$dlls" ]; then
	echo "no imports read from $2"
	exit 1
fi
status=0
for dll in $dlls; do
	# shellcheck disable=SC2086 # the list's words, on one line
	case " $(printf '%s ' $windows)" in
	*" $dll "*) echo "imports $dll" ;;
	*) echo "imports $dll, which Windows does not ship" && status=1 ;;
	esac
done
exit $status
