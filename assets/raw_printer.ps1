# Sends the receipt printer's raw ESC/POS commands as one RAW spooler job: the cash drawer kick
# (1B 70 00 19 FA) and the full paper cut (1D 56 00), each when its switch is given.
# Started by Tavro POS with -File and each value as one argument:
#   raw_printer.ps1 -PrinterName <name> [-OpenDrawer] [-CutPaper]
param(
    [Parameter(Mandatory = $true)][string]$PrinterName,
    [switch]$OpenDrawer,
    [switch]$CutPaper
)

$ErrorActionPreference = 'Stop'

[byte[]]$bytes = @()
if ($OpenDrawer) { $bytes += [byte[]](0x1B, 0x70, 0x00, 0x19, 0xFA) }
if ($CutPaper) { $bytes += [byte[]](0x1D, 0x56, 0x00) }
if ($bytes.Length -eq 0) { exit 0 }

Add-Type -TypeDefinition @'
using System;
using System.Runtime.InteropServices;

public static class TavroRawPrinter {
    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Unicode)]
    public class DocInfo {
        [MarshalAs(UnmanagedType.LPWStr)] public string Name;
        [MarshalAs(UnmanagedType.LPWStr)] public string OutputFile;
        [MarshalAs(UnmanagedType.LPWStr)] public string DataType;
    }

    [DllImport("winspool.drv", EntryPoint = "OpenPrinterW", CharSet = CharSet.Unicode, SetLastError = true)]
    static extern bool OpenPrinter(string name, out IntPtr printer, IntPtr defaults);
    [DllImport("winspool.drv", SetLastError = true)]
    static extern bool ClosePrinter(IntPtr printer);
    [DllImport("winspool.drv", EntryPoint = "StartDocPrinterW", CharSet = CharSet.Unicode, SetLastError = true)]
    static extern int StartDocPrinter(IntPtr printer, int level, [In] DocInfo info);
    [DllImport("winspool.drv", SetLastError = true)]
    static extern bool EndDocPrinter(IntPtr printer);
    [DllImport("winspool.drv", SetLastError = true)]
    static extern bool StartPagePrinter(IntPtr printer);
    [DllImport("winspool.drv", SetLastError = true)]
    static extern bool EndPagePrinter(IntPtr printer);
    [DllImport("winspool.drv", SetLastError = true)]
    static extern bool WritePrinter(IntPtr printer, byte[] bytes, int count, out int written);

    public static void Send(string printerName, byte[] bytes) {
        IntPtr printer;
        if (!OpenPrinter(printerName, out printer, IntPtr.Zero))
            throw new System.ComponentModel.Win32Exception(Marshal.GetLastWin32Error());
        try {
            DocInfo info = new DocInfo();
            info.Name = "Tavro POS drawer and cutter";
            info.DataType = "RAW";
            if (StartDocPrinter(printer, 1, info) == 0)
                throw new System.ComponentModel.Win32Exception(Marshal.GetLastWin32Error());
            try {
                if (!StartPagePrinter(printer))
                    throw new System.ComponentModel.Win32Exception(Marshal.GetLastWin32Error());
                int written;
                bool ok = WritePrinter(printer, bytes, bytes.Length, out written);
                EndPagePrinter(printer);
                if (!ok || written != bytes.Length)
                    throw new System.ComponentModel.Win32Exception(Marshal.GetLastWin32Error());
            } finally {
                EndDocPrinter(printer);
            }
        } finally {
            ClosePrinter(printer);
        }
    }
}
'@

[TavroRawPrinter]::Send($PrinterName, $bytes)
