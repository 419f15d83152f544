-- Laid over the version-10 fixture: at version 6 the chapter lists were not yet kept in step with
-- the stored manifests. One manifest is damaged; one series already has a partial list.
INSERT INTO library (source_id, manga_id, title, manga_json, status, added_at)
  VALUES ('src', 'm1', 'One', '{}', 'reading', 1);
INSERT INTO series_chapters VALUES ('src', 'm1', 'c1', '1');
INSERT INTO series_manifests VALUES
  ('src', 'm1', '{"manga":{"id":"m1","title":"One","description":"","authors":[],"artists":[],"cover":null,"format":null,"attribution":{"source":"src","source_name":"Src","original_url":"https://src.example/m1"}},"chapters":[{"id":"c1","number":"1","title":"","volume":null,"groups":{},"published_at_unix":null},{"id":"c2","number":"2.0","title":"","volume":null,"groups":{},"published_at_unix":null},{"id":"c3","number":"Extra","title":"","volume":null,"groups":{},"published_at_unix":null},{"id":"c4","number":" 3 ","title":"","volume":null,"groups":{},"published_at_unix":null}]}', 100),
  ('src', 'm2', '{"manga": damaged', 100),
  ('src', 'm3', '{"manga":{"id":"m3","title":"Three","description":"","authors":[],"artists":[],"cover":null,"format":null,"attribution":{"source":"src","source_name":"Src","original_url":"https://src.example/m3"}},"chapters":[{"id":"x1","number":"1","title":"","volume":null,"groups":{},"published_at_unix":null}]}', 100);
PRAGMA user_version = 6;
