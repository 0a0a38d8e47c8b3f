"""The desk served as it runs (wren-desk serve: gunicorn, two workers, on loopback), driven in headless Chromium
through Selenium: a customer pastes a mail-damaged code, confirms the repair and downloads the licence; staff log
in, find the machine by a pasted code, see the transfer in the audit log and the customer's mail on the
deliveries page. With WREN_DESK_SCREENSHOTS set to a folder, the pages are saved there as PNG files too."""

import http.cookiejar
import os
import pathlib
import re
import shutil
import urllib.error
import urllib.parse
import urllib.request

import pytest

import wren

from conftest import TYPICAL, disk, other_computer
from serving import PATIENCE, Served, make_desk, wait_for

CHROMIUM, CHROMEDRIVER = shutil.which("chromium"), shutil.which("chromedriver")
# A code as a mail program leaves it: broken across two lines and quoted in a reply.
MAIL_DAMAGED = TYPICAL[:27] + "\n> " + TYPICAL[27:]
# As a chat program passes it on: a zero-width space inside, which a one-line search box keeps.
CHAT_DAMAGED = TYPICAL[:20] + "\u200b" + TYPICAL[20:]


class LiveDesk:
    """A desk of its own, served until stopped."""

    def __init__(self, folder, limits=None, transfers=1):
        self.__dict__.update(make_desk(folder / "state", limits=limits, transfers=transfers))
        self.served = Served(folder / "state", folder / "serve.log")
        self.url, self.post_json, self.stop = self.served.url, self.served.post_json, self.served.stop


@pytest.fixture
def served(tmp_path):
    desk = LiveDesk(tmp_path, transfers=2)
    yield desk
    desk.stop()


@pytest.fixture
def browser(tmp_path):
    if not (CHROMIUM and CHROMEDRIVER):
        pytest.skip("Chromium and its driver are not installed (the test command installs chromium, "
                    "chromium-driver)")
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1200,900", f"--user-data-dir={tmp_path / 'profile'}"):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root with its sandbox
    downloads = tmp_path / "downloads"
    downloads.mkdir()
    options.add_experimental_option("prefs", {"download.default_directory": str(downloads),
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.downloads = downloads
    yield driver
    driver.quit()


def screenshot(driver, name):
    folder = os.environ.get("WREN_DESK_SCREENSHOTS")
    if folder:
        driver.save_screenshot(str(pathlib.Path(folder) / f"desk-{name}.png"))


def test_a_customer_and_staff_in_a_browser(served, browser):
    from selenium.webdriver.common.by import By
    browser.get(served.url + "/")
    browser.find_element(By.ID, "order-key").send_keys(served.order_key)
    browser.find_element(By.ID, "code").send_keys(MAIL_DAMAGED)
    screenshot(browser, "customer-pastes")
    browser.find_element(By.ID, "get-licence").click()
    repaired = wait_for(lambda: browser.find_elements(By.ID, "repaired-code"), "the repaired code shown")
    assert repaired[0].text == TYPICAL
    damage = browser.find_element(By.ID, "damage").text
    assert "line break" in damage or "quote" in damage, damage
    screenshot(browser, "customer-confirms-repair")
    browser.find_element(By.ID, "confirm-repair").click()
    outcome = wait_for(lambda: browser.find_elements(By.ID, "outcome"), "the licence page")[0]
    assert outcome.get_attribute("data-outcome") == "activated"
    screenshot(browser, "customer-licence")
    browser.find_element(By.ID, "download").click()
    saved = wait_for(lambda: [f for f in browser.downloads.iterdir() if f.suffix == ".txt"], "the downloaded file")
    check = wren.check_licence(saved[0].read_text(), served.public_key, product="Acme Editor", code=TYPICAL)
    assert check.holds and check.licence.fields == {"order": served.order_number}

    # The disk is replaced: a transfer moves the seat (through the API, as the product would).
    status, answer = served.post_json("/api/v1/activations", {"order_key": served.order_key, "code": disk(5)})
    assert (status, answer["outcome"]) == (201, "transferred")
    status, answer = served.post_json("/api/v1/activations", {"order_key": served.order_key,
                                                              "code": other_computer(6)})
    assert (status, answer["outcome"]) == (409, "queued"), "another computer, no seat: for staff"

    browser.get(served.url + "/staff/")
    wait_for(lambda: browser.find_elements(By.ID, "log-in"), "the login page")
    browser.find_element(By.ID, "name").send_keys("admin")
    browser.find_element(By.ID, "password").send_keys(served.admin_password)
    browser.find_element(By.ID, "log-in").click()
    queue = wait_for(lambda: browser.find_elements(By.CLASS_NAME, "request"), "the queue")[0].text
    assert other_computer(6) in queue and "disk_serial differs" in queue, queue
    screenshot(browser, "staff-queue")
    browser.find_element(By.NAME, "q").send_keys(CHAT_DAMAGED)
    browser.find_element(By.NAME, "q").submit()
    assert wait_for(lambda: browser.find_elements(By.ID, "searched-code"), "the search")[0].text == TYPICAL
    table = wait_for(lambda: browser.find_elements(By.ID, "machines"), "the search's machines")[0].text
    assert "retired (transferred)" in table and "none: the same machine" in table, table
    screenshot(browser, "staff-search")
    browser.get(served.url + "/staff/audit?action=machine+retired")
    audit = wait_for(lambda: browser.find_elements(By.ID, "audit"), "the audit log")[0].text
    assert "machine retired" in audit and "transferred" in audit and "customer" in audit, audit
    screenshot(browser, "staff-audit")
    # The customer's mail of the waiting request, which this desk (no smtp setting) names as not sent.
    browser.get(served.url + "/staff/deliveries")
    deliveries = wait_for(lambda: [table.text for table in browser.find_elements(By.ID, "deliveries")
                                   if "failed" in table.text] or browser.refresh(), "the mail on the deliveries page")
    assert "ada@example.com" in deliveries[0] and "the desk has no smtp setting" in deliveries[0], deliveries[0]
    screenshot(browser, "staff-deliveries")

    # The customer frees the seat of the machine they no longer use, on their page (the order's second transfer).
    browser.get(served.url + "/")
    browser.find_element(By.ID, "release-order-key").send_keys(served.order_key)
    browser.find_element(By.ID, "release-code").send_keys(disk(5))
    screenshot(browser, "customer-releases")
    browser.find_element(By.ID, "release-machine").click()
    freed = wait_for(lambda: browser.find_elements(By.ID, "outcome"), "the released page")[0]
    assert freed.get_attribute("data-outcome") == "released" and "1 seat of it is free" in freed.text, freed.text

    # The customer asks to be forgotten: an admin finds them, confirms, and erases them.
    browser.get(served.url + "/staff/search?q=ada%40example.com")
    wait_for(lambda: browser.find_elements(By.PARTIAL_LINK_TEXT, "Ada Customer"), "the customer found")[0].click()
    wait_for(lambda: browser.find_elements(By.ID, "erase"), "the customer's page")[0].click()
    what = wait_for(lambda: browser.find_elements(By.ID, "what-goes"), "the confirmation page")[0].text
    assert "0.0.0.0" in what, what
    screenshot(browser, "staff-erase")
    browser.find_element(By.ID, "confirm-erase").click()
    done = wait_for(lambda: browser.find_elements(By.ID, "done"), "the erasure done")[0].text
    assert "erased: 1 orders, 2 machines" in done, done
    browser.get(served.url + f"/staff/orders/{served.order_number}")
    order = wait_for(lambda: browser.find_elements(By.TAG_NAME, "dl"), "the order page")[0].text
    assert "erased customer" in order and "Ada Customer" not in order, order


def test_rate_limits_and_the_lock_out_hold_across_two_served_workers(tmp_path):
    desk = LiveDesk(tmp_path, limits={"login": "6 per hour"})
    try:
        statuses = []
        for attempt in range(8):
            # Each attempt a browser of its own: its own session, cookie and CSRF token, a new connection.
            opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
            with opener.open(desk.url + "/staff/login", timeout=PATIENCE) as page:
                token = re.search(r'name="csrf_token" value="([^"]+)"', page.read().decode()).group(1)
            form = urllib.parse.urlencode({"csrf_token": token, "name": "admin", "password": "wrong"}).encode()
            try:
                opener.open(desk.url + "/staff/login", data=form, timeout=PATIENCE)
            except urllib.error.HTTPError as error:
                statuses.append(error.code)
        # Five failures lock the name; the address's sixth login a minute is its last.
        assert statuses == [401] * 5 + [429] * 3
    finally:
        desk.stop()
