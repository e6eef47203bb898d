"""TARQ.INI as written by the system, read back by an independent INI reader."""
import configparser
import os
import stat
import subprocess

BUILD = os.environ.get("TARQ_BUILD_DIR", "build")
HELPER = os.path.join(BUILD, "config_write_helper")


def write_ini(folder, *args):
    subprocess.run([HELPER, str(folder), *args], check=True, timeout=60)
    return (folder / "TARQ.INI").read_bytes()


def parse(data):
    cp = configparser.ConfigParser(interpolation=None, strict=False)
    cp.optionxform = str
    cp.read_string(data.decode("latin-1"))
    return cp


HEART_KEYS = ["Code" + c for c in "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"]

EXPECTED_KEYS = {
    "Main": ["BBSName", "SysOp", "TimeZone", "NewUserPassword", "SystemPassword", "PhoneFormat", "QWKName",
             "AllowHandles", "ForceFeedback", "AutoCheckPolls", "SecureUploads", "AllowRemoteSysop", "LogDetail",
             "LogLimitKB", "IgnoreExtensions", "RequireFilenameEntry", "InverseBar", "SysopAvailable", "NewUserEmail",
             "AnsiBeforeMnu"],
    "NewUser": ["AddressOptional", "CityOptional", "StateOptional", "PhoneOptional"],
    "Security": ["Autopost", "EmailOthers", "EmailSysopAttach", "EmailOtherAttach", "MultiMail", "CarbonCopy",
                 "NewUserSL", "NewUserTime", "NewUserCredits", "AutoSysopSL", "AutoSysopTime", "CostPerMinute",
                 "CostPerDownloadKB", "CreditsPerPost", "CreditsPerUploadKB", "InactivityTimeout", "BlankWFC",
                 "ReserveKB", "MaxUploadKB", "Ratio", "MailHoldDays", "MaxTimeBank", "QWKLimit"],
    "Telnet": ["Port", "Nodes", "MaxPerIP", "Bind", "NetLowTime", "NetHighTime", "LogonTimeout"],
    "Paths": ["Main", "Scripts", "Data", "Text", "Temp", "Database", "Upload", "Doors"],
    "Topic 1": ["ID", "Type", "Description"],
    "Base 1": ["File", "Path", "Name", "Group", "Private", "MaxEntries", "ReadSL", "WriteSL", "AccessFlag",
               "AgeLimit", "Tagline", "RandomTitles", "NameUsed", "QWK", "CoSysop", "Networks"],
    "FTP": ["Port", "PassiveAddress", "PassivePortLow", "PassivePortHigh", "MaxConnections", "MaxPerIP",
            "IdleTimeout"],
    "SSH": ["Port", "LoginNames", "AuthTimeout"],
    "Web": ["Port", "Bind", "Host", "MaxPerIP", "RequestTimeout", "Certificate", "Key", "Page"],
    "Event 1": ["Time", "Command"],
    "DLProto 1": ["Key", "Name", "Command", "Batch"],
    "QuickValidate": [k for i in range(10) for k in (f"SL{i}", f"Time{i}")],
    "WFCKeys": [f"F{i}" for i in range(1, 11)],
    "HeartCodes": HEART_KEYS,
}


def test_first_run_defaults(tmp_path):
    data = write_ini(tmp_path)
    assert data.startswith(b"; Tarquell 1.1 configuration.")
    assert b"\n" not in data.replace(b"\r\n", b"")  # every line ends CR LF
    assert stat.S_IMODE(os.stat(tmp_path / "TARQ.INI").st_mode) == 0o600

    cp = parse(data)
    assert cp.sections() == ["Main", "NewUser", "Security", "Telnet", "Paths", "Topic 1", "Topic 2", "Base 1",
                             "Base 2", "FTP", "SSH", "Web", "Event 1", "DLProto 1", "DLProto 2", "DLProto 3",
                             "DLProto 4",
                             "DLProto 5", "ULProto 1", "ULProto 2", "ULProto 3", "ULProto 4", "QuickValidate",
                             "WFCKeys", "HeartCodes"]
    for section, keys in EXPECTED_KEYS.items():
        assert list(cp[section].keys()) == keys, section

    expected = {
        ("Main", "BBSName"): "Tarquell BBS",
        ("Main", "TimeZone"): "EST (-0500)",
        ("Main", "NewUserPassword"): "",
        ("Security", "ReserveKB"): "10240",
        ("Security", "MaxUploadKB"): "1048576",
        ("Security", "Ratio"): "0",
        ("Telnet", "Nodes"): "4",
        ("Web", "Port"): "0",
        ("Web", "Bind"): "127.0.0.1",
        ("Telnet", "NetLowTime"): "00:00",
        ("Paths", "Main"): ".",
        ("Paths", "Database"): "DB",
        ("Topic 2", "Type"): "File",
        ("Base 1", "File"): "GENERAL",
        ("Base 1", "Path"): "",
        ("Base 1", "AccessFlag"): "",
        ("Base 1", "NameUsed"): "Handle",
        ("Base 2", "Path"): "FILES/MISC",
        ("SSH", "Port"): "0",
        ("SSH", "AuthTimeout"): "60",
        ("Event 1", "Time"): "05:00",
        ("Event 1", "Command"): "KCLEANDB /SUPERCLEAN",
        ("DLProto 4", "Key"): "G",
        ("DLProto 4", "Name"): "Ymodem-G Batch",
        ("ULProto 4", "Key"): "Z",
        ("QuickValidate", "SL9"): "190",
        ("QuickValidate", "Time9"): "150",
        ("HeartCodes", "CodeZ"): "1,7,6",
    }
    for (section, key), value in expected.items():
        assert cp[section][key] == value, (section, key)

    assert write_ini(tmp_path) == data  # second save is identical


def test_loaded_file_is_renumbered_and_stable(tmp_path):
    (tmp_path / "TARQ.INI").write_bytes(
        b"[main]\nbbsname = Other Board\n"
        b"[Base 7]\nFile=second\nPath=C:\\BBS\\FILES\\X\nAccessFlag=q\nNameUsed=anon\n"
        b"[Base 3]\nFile=first\n"
        b"[Base 5]\nName=no file, dropped\n"
        b"[Door 1]\nCommand=./lord.sh\nIOMode=dos\n"
        b"[Network 1]\nName=mesh\nPassword=p=w;x\nTransport=folder\nInbound=in\n"
        b"[Poll 1]\nQuestion=Why?\nAnswer1=a\nAnswer2=b\n")
    data = write_ini(tmp_path, "load")
    cp = parse(data)
    assert cp["Main"]["BBSName"] == "Other Board"
    assert [cp["Base 1"]["File"], cp["Base 2"]["File"]] == ["SECOND", "FIRST"]
    assert not cp.has_section("Base 3")
    assert cp["Base 1"]["Path"] == "/BBS/FILES/X"
    assert cp["Base 1"]["AccessFlag"] == "Q"
    assert cp["Base 1"]["NameUsed"] == "Anonymous"
    assert cp["Door 1"]["IOMode"] == "DOS"
    assert cp["Network 1"]["Name"] == "MESH"
    assert cp["Network 1"]["Password"] == "p=w;x"
    assert cp["Network 1"]["Transport"] == "Folder"
    assert cp["Network 1"]["Inbound"] == "in"
    assert list(cp["Poll 1"].keys()) == ["Question", "SL", "Answer1", "Answer2"]
    assert write_ini(tmp_path, "load") == data


def test_missing_file_reports_failure(tmp_path):
    r = subprocess.run([HELPER, str(tmp_path), "load"], timeout=60)
    assert r.returncode == 1
    assert not (tmp_path / "TARQ.INI").exists()
