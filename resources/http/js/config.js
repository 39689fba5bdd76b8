// Settings of this web folder. serviceBase: address of the maker's web service shown in the
// cabinet, games and logout pages (for example "https://service.example/"); empty: no frames.
window.TavlixConfig = { serviceBase: "" };
