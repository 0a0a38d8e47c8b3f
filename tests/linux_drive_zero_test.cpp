// Which disk is drive 0 and where its serial comes from, on sysfs trees laid out as the kernel lays them out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "identity/probes/drive/physical_drive_linux.h"
#include "identity/probes/drive/linux_root_mount.h"
#include "identity/probes/linux_small_file.h"
#include "identity/probes/drive/linux_system_disk.h"
#include "tests/support/child_process.h"

namespace wren {
namespace {

namespace fs = std::filesystem;

// A throw-away sysfs tree: devices under devices/, reached through block/, class/block/ and dev/block/ links.
class SysfsTree {
 public:
  // mkdtemp replaces the X's in place, so the pattern has to be a writable array. The four
  // directories are made first because creating a link later fails when its parent directory is
  // missing, and a tree without disks still has the usual directories to look through.
  SysfsTree() {
    char pattern[] = "/tmp/wren-sysfs-XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* directory : {"block", "class/block", "dev/block", "devices/virtual/block"}) {
      fs::create_directories(root_ / directory);
    }
  }
  // remove_all deletes symbolic links without following them, so a link that leads out of the
  // tree, such as one to /dev/zero, loses only the link.
  ~SysfsTree() { fs::remove_all(root_); }
  // The object owns its directory on disk; a copy would delete the same tree a second time, or
  // while the other still uses it.
  SysfsTree(const SysfsTree&) = delete;
  SysfsTree& operator=(const SysfsTree&) = delete;

  std::string path() const { return root_.string(); }

  // A whole disk on a bus: `bus` is its device path below devices/.
  fs::path Disk(const std::string& name, int major, int minor, const std::string& bus = "pci0000:00/0000:00:1f.2") {
    fs::path dir = root_ / "devices" / bus / "block" / name;
    // Creates the disk's own directory as well. `device` is a plain directory here, and tests put
    // the attributes of the SCSI, NVMe and MMC disks in it.
    fs::create_directories(dir / "device");
    Register(name, dir, major, minor, true);
    return dir;
  }

  // The partition's directory lies inside its disk's directory, so resolving a link to nvme0n1p2
  // and going up one level arrives at nvme0n1. `disk` must be a path returned by Disk().
  void Partition(const fs::path& disk, const std::string& name, int major, int minor) {
    const fs::path dir = disk / name;
    fs::create_directories(dir);
    // The content is 1 for each partition, whatever its real number, so a test can rely on the
    // file being there but not on its value.
    Write(dir / "partition", "1\n");
    Register(name, dir, major, minor, false);
  }

  // A device-mapper or md device stacked on `slaves`; md members get raid slots in the order given.
  fs::path Stacked(const std::string& name, int major, int minor, const std::vector<std::string>& slaves,
                   bool md = false) {
    fs::path dir = root_ / "devices/virtual/block" / name;
    fs::create_directories(dir / "slaves");
    for (std::size_t i = 0; i < slaves.size(); ++i) {
      // The link leads to another link, class/block/<slave>, which leads on to the device. A link
      // may be made before its target exists, but the slave must be registered under that name
      // before the tree is searched, or the link dangles.
      fs::create_directory_symlink(root_ / "class/block" / slaves[i], dir / "slaves" / slaves[i]);
      if (md) {
        fs::create_directories(dir / "md" / ("dev-" + slaves[i]));
        // The target is relative to md/, so rd0 resolves to the dev- directory beside it. For
        // {"sdc1", "sdb1"} this gives rd0 -> dev-sdc1 and rd1 -> dev-sdb1: the slot follows the
        // caller's order, not the order of the names.
        fs::create_directory_symlink("dev-" + slaves[i], dir / "md" / ("rd" + std::to_string(i)));
      }
    }
    Register(name, dir, major, minor, true);
    return dir;
  }

  // Replaces the content of an existing file and creates missing parent directories. The string
  // carries its length, so NUL bytes inside it are written too.
  static void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }

 private:
  // Makes the links by which a device is found. Creating a link that already exists throws, so a
  // name and a major:minor pair can each be used only once in a tree.
  void Register(const std::string& name, const fs::path& dir, int major, int minor, bool whole) {
    fs::create_directory_symlink(dir, root_ / "class/block" / name);
    // This is the way from a device number to its directory: makedev(259, 2) is found as
    // dev/block/259:2.
    fs::create_directory_symlink(dir, root_ / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor)));
    // Partitions get no link in block/, so listing that directory yields whole devices only,
    // though loop, zram and stacked devices are among them.
    if (whole) {
      fs::create_directory_symlink(dir, root_ / "block" / name);
    }
  }

  fs::path root_;
};

// Cuts the result down to the disk's name for easy comparison. An empty `root` stands for a root
// file system whose device number is not known; an empty result means that no disk qualifies.
std::optional<std::string> DriveZeroName(const SysfsTree& tree, std::optional<dev_t> root,
                                         const std::vector<std::string>& sources = {}) {
  const std::optional<LinuxDisk> disk = FindDriveZero(tree.path(), RootFileSystem{root, sources});
  return disk ? std::optional<std::string>(disk->name) : std::nullopt;
}

TEST(LinuxDriveZero, KindsAndKernelOrderOfDiskNames) {
  struct Case {
    const char* name;
    std::optional<DiskKind> kind;
  };
  const Case cases[] = {
      {"sda", DiskKind::kScsi},   {"sdaa", DiskKind::kScsi},  {"nvme0n1", DiskKind::kNvme},
      {"nvme12n3", DiskKind::kNvme}, {"vda", DiskKind::kVirtio}, {"xvdb", DiskKind::kXen},
      {"mmcblk0", DiskKind::kMmc}, {"sda1", std::nullopt},   {"nvme0n1p2", std::nullopt},
      {"nvme0c0n1", std::nullopt}, {"mmcblk0boot0", std::nullopt}, {"mmcblk0rpmb", std::nullopt},
      {"loop0", std::nullopt},     {"ram0", std::nullopt},    {"zram0", std::nullopt},
      {"sr0", std::nullopt},       {"dm-0", std::nullopt},    {"md127", std::nullopt},
      {"nbd0", std::nullopt},
  };
  // DiskKindOfName sees only the name, so partitions, eMMC boot areas and virtual devices must be
  // told from disks by their spelling alone: nvme0n1 has a kind, nvme0n1p2 and nvme0c0n1 have
  // none.
  for (const Case& c : cases) {
    EXPECT_EQ(DiskKindOfName(c.name), c.kind) << c.name;
  }
  // The kernel goes from sdz on to sdaa, so a shorter name comes first. Plain string order would
  // put sdaa and sdab before sdb.
  std::vector<std::string> scsi{"sdaa", "sdb", "sdz", "sda", "sdab"};
  std::sort(scsi.begin(), scsi.end(), KernelNameLess);
  EXPECT_EQ(scsi, (std::vector<std::string>{"sda", "sdb", "sdz", "sdaa", "sdab"}));
  // Both numbers count by value, the controller first and then the namespace: nvme2n10 follows
  // nvme2n2, and nvme10n1 comes last. Plain string order would put nvme10n1 ahead of nvme2n1.
  std::vector<std::string> nvme{"nvme10n1", "nvme2n1", "nvme2n10", "nvme2n2", "nvme0n1"};
  std::sort(nvme.begin(), nvme.end(), KernelNameLess);
  EXPECT_EQ(nvme, (std::vector<std::string>{"nvme0n1", "nvme2n1", "nvme2n2", "nvme2n10", "nvme10n1"}));
}

TEST(LinuxDriveZero, TheDiskUnderTheRootFileSystem) {
  SysfsTree tree;
  // A USB stick plugged in as sda must not take over from the internal NVMe disk that holds "/".
  const fs::path stick = tree.Disk("sda", 8, 0, "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0");
  tree.Partition(stick, "sda1", 8, 1);
  const fs::path nvme = tree.Disk("nvme0n1", 259, 0, "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0");
  tree.Partition(nvme, "nvme0n1p1", 259, 1);
  tree.Partition(nvme, "nvme0n1p2", 259, 2);
  tree.Partition(nvme, "nvme0n1p3", 259, 3);
  const fs::path sdb = tree.Disk("sdb", 8, 16);
  tree.Partition(sdb, "sdb1", 8, 17);
  const fs::path sdc = tree.Disk("sdc", 8, 32);
  tree.Partition(sdc, "sdc1", 8, 33);
  tree.Stacked("dm-0", 253, 0, {"nvme0n1p3"});   // dm-crypt on the NVMe disk
  // The search has to go down more than one level: dm-1 to dm-0, to nvme0n1p3, to the disk
  // nvme0n1.
  tree.Stacked("dm-1", 253, 1, {"dm-0"});        // LVM inside it
  // The slots run against the order of the names, so the expected sdc can come only from slot 0;
  // taking the first slave by name would give sdb.
  tree.Stacked("md0", 9, 0, {"sdc1", "sdb1"}, true);  // RAID 1 whose slot 0 is on sdc
  // loop0 is listed in block/ and has a device number sysfs knows, yet a root on it must still
  // fall back to a real disk.
  tree.Disk("loop0", 7, 0, "virtual");

  struct Case {
    const char* root;
    dev_t device;
    const char* drive_zero;
  };
  const Case cases[] = {
      {"a partition", makedev(259, 2), "nvme0n1"},
      {"a whole disk", makedev(8, 16), "sdb"},
      {"LVM on dm-crypt", makedev(253, 1), "nvme0n1"},
      {"md RAID: its first member", makedev(9, 0), "sdc"},
      {"the USB stick itself", makedev(8, 1), "sda"},
      // Nothing under "/": the first internal disk, SCSI/SATA before NVMe.
      {"an overlay (no device)", makedev(0, 42), "sdb"},
      {"a loop device", makedev(7, 0), "sdb"},
      {"a device sysfs does not know", makedev(250, 9), "sdb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DriveZeroName(tree, c.device), c.drive_zero) << c.root;
  }
  // With no device number the choice is the same as for one that leads nowhere: sda is passed over
  // because its path runs through USB, and sdb comes before nvme0n1.
  EXPECT_EQ(DriveZeroName(tree, std::nullopt), "sdb");
}

TEST(LinuxDriveZero, ARootWhoseDeviceNumberNamesNoDiskIsFoundFromItsSources) {
  // A laptop with "/" on btrfs on nvme0n1p2 and a data disk sda: btrfs gives "/" a device number of major 0.
  SysfsTree tree;
  // On the default PCI path sda counts as internal and is what the fallback picks. An answer of
  // nvme0n1 or sdb below therefore proves that the sources were used.
  const fs::path sda = tree.Disk("sda", 8, 0);
  tree.Partition(sda, "sda1", 8, 1);
  const fs::path nvme = tree.Disk("nvme0n1", 259, 0, "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0");
  tree.Partition(nvme, "nvme0n1p1", 259, 1);
  tree.Partition(nvme, "nvme0n1p2", 259, 2);
  const fs::path sdb = tree.Disk("sdb", 8, 16);
  tree.Stacked("dm-0", 253, 0, {"sdb"});
  // /dev/mapper/cryptroot names no directory in sysfs; the link to dm-0 is this file, whose
  // content matches the last part of the path once the newline is dropped. From dm-0 the slave
  // leads to sdb.
  SysfsTree::Write(tree.path() + "/class/block/dm-0/dm/name", "cryptroot\n");

  struct Case {
    const char* root;
    std::vector<std::string> sources;
    const char* drive_zero;
  };
  const Case cases[] = {
      {"btrfs on an NVMe partition", {"/dev/nvme0n1p2"}, "nvme0n1"},
      {"btrfs over two disks: the first by device id", {"/dev/nvme0n1p2", "/dev/sda1"}, "nvme0n1"},
      {"btrfs over two disks, the other first", {"/dev/sda1", "/dev/nvme0n1p2"}, "sda"},
      {"a source that is gone, then one that is there", {"/dev/sdq1", "/dev/nvme0n1p2"}, "nvme0n1"},
      {"btrfs in dm-crypt, by its mapper name", {"/dev/mapper/cryptroot"}, "sdb"},
      {"an overlay or a network root: no block device", {}, "sda"},
      {"a source outside /dev", {"rootfs"}, "sda"},
  };
  for (const Case& c : cases) {
    // The tree has no 0:31, so the device number settles nothing and each case is decided by its
    // sources, taken in order, or by the fallback.
    EXPECT_EQ(DriveZeroName(tree, makedev(0, 31), c.sources), c.drive_zero) << c.root;
  }
  EXPECT_EQ(DriveZeroName(tree, makedev(8, 16), {"/dev/nvme0n1p2"}), "sdb") << "a device number that says wins";
}

TEST(LinuxDriveZero, TheRootMountIsReadFromMountinfoAsTheKernelWritesIt) {
  // The lines differ in their optional fields, from none to two, so type and source can be found
  // only from the lone "-". The /home line has "/" as the root within its file system, the fourth
  // field; only the fifth, the mount point, may be compared with "/".
  const std::string mountinfo =
      "22 1 0:21 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "25 22 0:23 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
      "26 22 0:31 /@ / rw,relatime shared:1 master:2 - btrfs /dev/nvme0n1p2 rw,ssd,subvol=/@\n"
      "27 22 0:32 / /home rw - btrfs /dev/nvme0n1p2 rw,subvol=/@home\n";
  const std::optional<RootMount> root = RootMountOf(mountinfo);
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->source, "/dev/nvme0n1p2") << "the last mount of \"/\" is the one in use";
  EXPECT_EQ(root->type, "btrfs");

  // The kernel writes a space inside a field as \040, its octal code, since spaces separate the
  // fields. This line also lacks a final newline and must still be read.
  const std::optional<RootMount> spaced = RootMountOf("30 1 0:40 / / rw - ext4 /dev/disk/by-label/my\\040root rw");
  ASSERT_TRUE(spaced.has_value());
  EXPECT_EQ(spaced->source, "/dev/disk/by-label/my root");
  EXPECT_EQ(RootMountOf("25 22 0:23 / /sys rw - sysfs sysfs rw\n"), std::nullopt);
  // Lines with too few fields, a line of bare separators and an empty line are all passed over and
  // give no mount.
  EXPECT_EQ(RootMountOf("garbage\n- - -\n\n"), std::nullopt);
}

TEST(LinuxDriveZero, WithoutARootDiskTheKindsGoInOrderAndExternalDisksLast) {
  // One tree serves the whole test: each disk expected below outranks those added before it, so
  // the steps depend on their order.
  SysfsTree tree;
  EXPECT_EQ(DriveZeroName(tree, std::nullopt), std::nullopt) << "no disk at all";
  tree.Disk("sr0", 11, 0);
  tree.Disk("zram0", 252, 0, "virtual");
  tree.Disk("mmcblk0boot0", 179, 8, "platform/mmc");
  EXPECT_EQ(DriveZeroName(tree, std::nullopt), std::nullopt) << "no block device that can be drive 0";
  const fs::path card = tree.Disk("sdd", 8, 48);
  // The flag alone puts sdd last, as its path is that of an internal disk. It still has to lose at
  // the end, where sdz is chosen although sdd sorts before it.
  SysfsTree::Write(card / "removable", "1\n");
  EXPECT_EQ(DriveZeroName(tree, std::nullopt), "sdd") << "a removable disk when there is nothing else";
  tree.Disk("mmcblk0", 179, 0, "platform/mmc");
  EXPECT_EQ(DriveZeroName(tree, std::nullopt), "mmcblk0");
  tree.Disk("xvda", 202, 0, "vbd-768");
  EXPECT_EQ(DriveZeroName(tree, std::nullopt), "xvda");
  // vdb is created before vda, and sdaa before sdz further down, so that order of creation cannot
  // pass for order of names.
  tree.Disk("vdb", 254, 16, "pci0000:00/0000:00:05.0/virtio2");
  tree.Disk("vda", 254, 0, "pci0000:00/0000:00:04.0/virtio1");
  EXPECT_EQ(DriveZeroName(tree, std::nullopt), "vda");
  tree.Disk("nvme1n1", 259, 4, "pci0000:00/0000:00:1c.0/nvme/nvme1");
  EXPECT_EQ(DriveZeroName(tree, std::nullopt), "nvme1n1");
  tree.Disk("sdaa", 65, 160);
  tree.Disk("sdz", 65, 144);
  EXPECT_EQ(DriveZeroName(tree, std::nullopt), "sdz");
}

TEST(LinuxDriveZero, EachKindOfDiskPublishesItsSerialWhereTheKernelPutsIt) {
  SysfsTree tree;
  // A SATA disk: the kernel's serial page holds identify words 10-19 in reading order, untrimmed.
  const fs::path sata = tree.Disk("sda", 8, 0);
  // The length 4 is given because the literal starts with a NUL, which would otherwise end the
  // string at once. The last header byte, 0x14, is 20, the length of the text after it: 2 spaces,
  // 15 characters and 3 spaces, or ten words of two bytes. The expected serial has the padding
  // removed at both ends.
  SysfsTree::Write(sata / "device/vpd_pg80", std::string("\0\x80\0\x14", 4) + "  WD-WCC4N7123456   ");
  const fs::path nvme = tree.Disk("nvme0n1", 259, 0);
  SysfsTree::Write(nvme / "device/serial", "S4X9NF0K123456      \n");
  const fs::path virtio = tree.Disk("vda", 254, 0);
  // A virtio disk has its serial beside its other attributes, not under device/, and here without
  // a newline at the end.
  SysfsTree::Write(virtio / "serial", "vm-disk-7");
  const fs::path bare = tree.Disk("vdb", 254, 16);
  // An empty file must give the same answer as no file at all, which is the case of xvda below.
  SysfsTree::Write(bare / "serial", "");
  const fs::path card = tree.Disk("mmcblk0", 179, 0);
  SysfsTree::Write(card / "device/serial", "0x1a2b3c4d\n");
  tree.Disk("xvda", 202, 0);

  struct Case {
    const char* name;
    DiskKind kind;
    const char* serial;  // nullptr: none
    const char* source;
    const char* why;
  };
  const Case cases[] = {
      {"sda", DiskKind::kScsi, "WD-WCC4N7123456", "vpd_pg80", ""},
      {"nvme0n1", DiskKind::kNvme, "S4X9NF0K123456", "nvme", ""},
      {"vda", DiskKind::kVirtio, "vm-disk-7", "virtio", ""},
      {"mmcblk0", DiskKind::kMmc, "0x1a2b3c4d", "mmc", ""},
      {"vdb", DiskKind::kVirtio, nullptr, "", "the disk publishes no serial"},
      {"xvda", DiskKind::kXen, nullptr, "", "the disk publishes no serial"},
  };
  for (const Case& c : cases) {
    // The disk is handed over by name and kind, so this checks the reading alone, apart from the
    // choice of drive 0. The /dev path is filled in even when there is no serial.
    const DriveSerial drive = ReadDiskSerial(tree.path(), LinuxDisk{c.name, c.kind});
    EXPECT_EQ(drive.serial, c.serial != nullptr ? std::optional<CString>(FromAscii(c.serial)) : std::nullopt) << c.name;
    EXPECT_EQ(drive.disk, std::string("/dev/") + c.name);
    EXPECT_EQ(drive.source, c.source) << c.name;
    EXPECT_EQ(drive.why, c.why) << c.name;
  }
}

TEST(LinuxDriveZero, ASataDiskWithoutASerialPageIsAskedDirectly) {
  SysfsTree tree;
  // The direct query goes to the machine's real /dev, not into this tree, so the name is one that
  // a test machine is unlikely to have.
  tree.Disk("sdzz", 8, 0);
  const DriveSerial drive = ReadDiskSerial(tree.path(), {"sdzz", DiskKind::kScsi});
  EXPECT_EQ(drive.serial, std::nullopt);
  EXPECT_EQ(drive.source, "ata_identify") << "the platform says where it looked last";
  // rfind with position 0 tests for a prefix. The rest of the message is left open because the
  // system's reason for the failed open can differ between machines.
  EXPECT_EQ(drive.why.rfind("the disk publishes no serial, and /dev/sdzz could not be opened", 0), 0u) << drive.why;
}

TEST(LinuxDriveZero, ASerialFileThatIsNoPlainAttributeIsRefusedWithoutHangingOrGrowing) {
  SysfsTree tree;
  const fs::path fifo = tree.Disk("vda", 254, 0);
  // An ordinary open of a FIFO for reading waits until a writer comes, so a reader that did not
  // guard against this would hang the test here.
  ASSERT_EQ(mkfifo((fifo / "serial").c_str(), 0644), 0);  // nobody ever writes to it
  const fs::path device = tree.Disk("vdb", 254, 16);
  fs::create_symlink("/dev/zero", device / "serial");  // endless
  const fs::path huge = tree.Disk("nvme0n1", 259, 0);
  // One byte over the limit must be refused with a reason, not cut to size and reported as a
  // serial.
  SysfsTree::Write(huge / "device/serial", std::string(kLargestAttribute + 1, 'S'));
  const fs::path largest = tree.Disk("nvme1n1", 259, 1);
  // One letter, kLargestAttribute - 2 spaces and a newline make exactly kLargestAttribute bytes,
  // the largest size still accepted; trimming leaves "S".
  SysfsTree::Write(largest / "device/serial", "S" + std::string(kLargestAttribute - 2, ' ') + "\n");

  const auto why = [&tree](const std::string& name, DiskKind kind) {
    return ReadDiskSerial(tree.path(), LinuxDisk{name, kind}).why;
  };
  for (const char* name : {"vda", "vdb"}) {
    EXPECT_EQ(why(name, DiskKind::kVirtio),
              "the disk's serial file " + tree.path() + "/block/" + name + "/serial is not a regular file");
  }
  EXPECT_EQ(why("nvme0n1", DiskKind::kNvme),
            "the disk's serial file " + tree.path() + "/block/nvme0n1/device/serial is larger than any serial the "
            "kernel publishes");
  EXPECT_EQ(ReadDiskSerial(tree.path(), LinuxDisk{"nvme1n1", DiskKind::kNvme}).serial, CString(L"S"))
      << "an attribute of the largest size is read whole";
}

TEST(LinuxDriveZero, ASerialFileTheUserMayNotReadSaysSo) {
  SysfsTree tree;
  const fs::path nvme = tree.Disk("nvme0n1", 259, 0);
  SysfsTree::Write(nvme / "device/serial", "S4X9NF0K\n");
  fs::permissions(nvme / "device/serial", fs::perms::none);
  // mkdtemp makes the directory accessible to its owner only. It is opened here so that the child,
  // running as another user, is stopped by the mode of the serial file and not by the top
  // directory.
  fs::permissions(tree.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  // Root reads any file, so the question is asked as an ordinary user: in a child, as nobody, when run as root.
  const std::optional<std::string> why = testing::AnswerOfChild([&tree] {
    // After setuid from root a process cannot become root again, so this happens in the child and
    // the test process keeps its rights, also for removing the tree. If it fails, the text
    // returned makes the comparison below fail with a readable cause.
    if (geteuid() == 0 && setuid(65534) != 0) {
      return std::string("the child could not become an ordinary user");
    }
    return ReadDiskSerial(tree.path(), LinuxDisk{"nvme0n1", DiskKind::kNvme}).why;
  });
  EXPECT_EQ(why, "the disk's serial file " + tree.path() +
                     "/block/nvme0n1/device/serial could not be read: Permission denied");
}

}  // namespace
}  // namespace wren
