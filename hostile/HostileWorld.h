// The sessions a check's calls run on and the stand-ins behind them: the
// plug-in session under test (as the check leaves it, or as a user left it:
// options set, settings changed, a measurement made), a bystander of the same
// driver, another driver's IVI session, device, calibration and route adapter
// sessions, closed handles of each kind; and the attributes of the driver's
// table that attribute ids are chosen from.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "HostileEngine.h"
#include "HostileVerdict.h"
#include "IviEngine.h"
#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "qvK47RouteAdapter.h"

namespace hostile::detail {

inline constexpr ViInt32 kRecordLength = 2000;
inline constexpr int kDeviceWaveforms = 2; // channels 0 and 1 of one record
inline constexpr std::uint32_t kProducts[] = {QVK47_PRODUCT_ID_K47, QVK47_PRODUCT_ID_K48,
                                              QVK47_PRODUCT_ID_K49};
inline constexpr const char* kModels[] = {"K47", "K48", "K49"};

/// Where an attribute holds its values: once for the session, per channel, or
/// per peer-to-peer stream.
enum class Scope { Session, Channel, Stream };

/// An attribute of the driver's table that attribute ids are taken from.
struct AttributeChoice {
    std::string label; ///< its name without the "TARVEX_ATTR_" of the engine's
    ViAttr id = 0;
    ViInt32 type = 0; ///< IVI type code
    Scope scope = Scope::Session;
    bool writable = true; ///< by the user
    bool readable = true; ///< the model answers a read of it
};

struct World {
    Options options;
    std::string resource;
    std::string moduleResource;
    std::string folder; ///< the check's own files: module images, export and calibration files
    std::string bitfile;
    // Plug-in: the session under test, a bystander, another driver's IVI
    // session and a closed handle.
    ViSession vi = 0, bystander = 0, otherDriver = 0, closedVi = 0;
    // Device and calibration sessions.
    std::uint64_t dev = 0, closedDev = 0, cal = 0, closedCal = 0;
    std::uint32_t fpga = 0; ///< the FPGA session calibration sessions on the module use
    qvroco_ra_Session* ra = nullptr;
    qvroco_ra_TerminalIterator* iterator = nullptr;
    qvxlator_Translator* translator = nullptr;
    std::string exportFile;
    std::string calFile; ///< where a calibration session's sections are written to be compared
    std::map<std::string, Acquisition> fresh; ///< fresh sessions' acquisitions by configuration
    int freshSessions = 0;
    ViInt32 language = 0; ///< the process's language when the world opened
    /// One attribute of each type and scope the table has, in that order (one
    /// the user sets where there is one, else one the user may write, else one
    /// the user may read); and one the user may not reach.
    std::vector<AttributeChoice> attributes;
    AttributeChoice hidden;
    /// Attributes whose write callback writes other attributes too (the
    /// composites and the pairs that drop each other's user setting).
    std::vector<AttributeChoice> spreading;
    /// The session under test took settings that its next acquisition refuses.
    bool refusing = false;
    /// The session under test took a fetch setting that a read refuses after
    /// its acquisition (a fetch offset beyond the record).
    bool refusingFetch = false;
    /// The language the session under test speaks: a user's speaks another
    /// than English (DriverSetup Language), chosen by the model.
    ViInt32 underTestLanguage = 0;
    /// The options the user gave the session under test (in its option string,
    /// or set one by one where a mistake is pending), as they must read back.
    SessionOptions userOptions;

    World() = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World() { close(); }

    std::string optionString() const;
    /// The option string of a user's session: the options away from their
    /// defaults where `options` says so, and the user's language.
    std::string userOptionString(bool options) const;
    /// The next acquisition of a fresh session given `document` and the
    /// options, made once for each configuration (`key`) a check meets.
    const Acquisition& freshAcquisition(const std::string& key, const std::string& document,
                                        const SessionOptions& o);
    /// A session of the driver with channel "0" at 2 V, 2000 points, one
    /// acquisition; opened with `optionText` where given, else optionString().
    ViSession openIvi(const std::string& name, const std::string& optionText = "");
    /// The session under test: as openIvi, or as a user left it (Options::userSession),
    /// taking settings its acquisition refuses where `refusing` says so.
    ViSession openUnderTest(const std::string& name);
    /// Makes the session under test take settings that its acquisition refuses.
    void refuseAtAcquisition();
    /// Makes the session under test take a fetch setting that a read refuses
    /// once it has acquired (in place of the one its acquisition refuses).
    void refuseAtFetch();
    /// The trigger setting a session's acquisition refuses.
    void takeRefusedSlope(ViSession s) const;
    /// Where the options of a user's session under test read otherwise than
    /// the user gave them ("" where they read as given).
    std::string optionsAsGiven() const;
    /// The session under test holds its pending invalid setting (Options::pending).
    bool pending() const { return options.pending != Pending::None; }
    /// The pending setting is one the acquisition refuses (not a measurement or fetch).
    bool pendingAtAcquisition() const {
        return options.pending == Pending::NoRecords ||
               options.pending == Pending::NegativeRecords ||
               options.pending == Pending::NoAttenuation;
    }
    /// The user mends the pending setting (a valid value of the one attribute),
    /// or makes the same mistake again.
    void mendPending();
    void leavePending();
    /// An acquisition and its wait; the first refusal, or 0.
    static ViStatus acquireIvi(ViSession s);
    std::uint64_t openDevice();
    std::uint64_t openCal();
    /// The sessions an export's parameters need (a plug-in export: the
    /// plug-in's and a device session).
    struct Needs {
        bool ivi = false, device = false, closedDevice = false, cal = false, ra = false,
             translator = false, module = false;
        std::string key() const;
    };
    static Needs needsOf(const Export& row);
    void open(const Export& row);
    /// The next export of a run of plug-in exports that share this world: a
    /// session under test of its own, the other sessions as they are (opened
    /// again where a check left one gone), the process's settings as they were.
    void nextExport(const Options& next);
    /// Opens again whatever session a call left closed (names of new
    /// sessions end in `suffix`), and puts back the process's language;
    /// whether it opened any.
    bool mendSessions(const std::string& suffix);
    /// A fresh session under test, and fresh device and calibration
    /// sessions, where a call left the last ones changed.
    void renew();
    /// A fresh plug-in session under test alone.
    void renewUnderTest();
    /// A fresh route adapter session and its iterator.
    void renewRouteAdapter();
    void close();

    /// The language of a handle's error texts: the session under test's own,
    /// English for the bystander, `otherwise` for a handle that is no session
    /// of the driver (the export's own choice: English for an error's
    /// description, the process's language for error_message ...).
    ViInt32 languageOf(ViSession holder, ViInt32 otherwise) const;
    /// The process's language, as the driver reads it.
    static ViInt32 globalLanguage();

    /// The chosen attribute of a type and scope (null where the table has none).
    const AttributeChoice* attribute(ViInt32 type, Scope scope) const;
    /// The attribute a normal call of an attribute export names: one of the
    /// export's type, per channel where the table has one.
    const AttributeChoice* normalAttribute(const Export& row) const;

private:
    bool makeFolder();
    bool makeModule();
    std::string baseResource() const;
    void chooseAttributes(ViSession s);
};

} // namespace hostile::detail
