// Kernel services: named mutex, last error, disk space, temporary files,
// debugger output, code pages, interlocked counters, time.
#pragma once
#include <windef.h>

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Asynchronous writes are not offered; the parameter must be null.
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD errorCode);

// A machine-wide name: the first creator owns the mutex until its process
// ends; a later creation of the same name gets a handle and the last error
// ERROR_ALREADY_EXISTS.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
BOOL WINAPI CloseHandle(HANDLE object);

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeBytesAvailableToCaller,
                                PULARGE_INTEGER totalNumberOfBytes,
                                PULARGE_INTEGER totalNumberOfFreeBytes);
BOOL WINAPI GetDiskFreeSpaceA(LPCSTR rootPath, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                              LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters);

#define GENERIC_WRITE 0x40000000L
#define CREATE_NEW 1
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100

// The temporary directory with a trailing separator.
DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer);
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite,
                      LPDWORD numberOfBytesWritten, LPOVERLAPPED overlapped);
BOOL WINAPI DeleteFileA(LPCSTR fileName);

// One line on standard error, marked as debugger output.
void WINAPI OutputDebugStringA(LPCSTR text);

// The ANSI code page is UTF-8; wide strings are UTF-16.
#define CP_ACP 0
#define MB_PRECOMPOSED 0x00000001
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByteStr, int multiByteLength,
                               LPWSTR wideCharStr, int wideCharLength);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideCharStr, int wideCharLength,
                               LPSTR multiByteStr, int multiByteLength, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar);

inline LONG InterlockedIncrement(LONG volatile* addend) {
  return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* addend) {
  return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

void WINAPI Sleep(DWORD milliseconds);
// Milliseconds since an arbitrary start, wrapping after about 49.7 days.
DWORD WINAPI GetTickCount(void);
