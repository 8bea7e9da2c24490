-- Version 7: what kind of activity an application is, derived from its id for existing rows.

ALTER TABLE screen_activities ADD COLUMN activity_category INTEGER NOT NULL DEFAULT 8
  CHECK (activity_category BETWEEN 0 AND 8);
ALTER TABLE classification_rules ADD COLUMN activity_category INTEGER
  CHECK (activity_category IS NULL OR activity_category BETWEEN 0 AND 8);

-- The first matching group wins, in this order; no match is 8 (other).
CREATE TEMP TABLE tesmo_v7_patterns (rank INTEGER PRIMARY KEY, category INTEGER NOT NULL, pattern TEXT NOT NULL) STRICT;
INSERT INTO tesmo_v7_patterns (rank, category, pattern) VALUES
  (1, 1, '%xcode%'), (2, 1, '%vscode%'), (3, 1, 'com.jetbrains.%'), (4, 1, '%terminal%'), (5, 1, '%iterm%'),
  (6, 1, '%warp%'), (7, 1, '%ghostty%'), (8, 1, '%kitty%'), (9, 1, '%alacritty%'), (10, 1, '%zed%'),
  (11, 1, '%codex%'),
  (20, 2, '%figma%'), (21, 2, '%sketch%'), (22, 2, '%affinity%'), (23, 2, '%adobe%'), (24, 2, '%pixelmator%'),
  (25, 2, '%canva%'),
  (30, 3, '%kindle%'), (31, 3, '%books%'), (32, 3, '%coursera%'), (33, 3, '%udemy%'), (34, 3, '%anki%'),
  (35, 3, '%marginnote%'), (36, 3, '%readwise%'), (37, 3, '%obsidian%'),
  (40, 4, '%slack%'), (41, 4, '%discord%'), (42, 4, '%wechat%'), (43, 4, '%telegram%'), (44, 4, '%zoom%'),
  (45, 4, '%teams%'), (46, 4, '%facetime%'), (47, 4, '%messages%'), (48, 4, '%mail%'),
  (50, 5, '%safari%'), (51, 5, '%chrome%'), (52, 5, '%firefox%'), (53, 5, '%arc%'), (54, 5, '%edge%'),
  (55, 5, '%browser%'),
  (60, 6, '%spotify%'), (61, 6, '%music%'), (62, 6, '%netflix%'), (63, 6, '%youtube%'), (64, 6, '%steam%'),
  (65, 6, '%vlc%'), (66, 6, '%iina%'), (67, 6, '%podcast%'),
  (70, 7, '%finder%'), (71, 7, '%systemsettings%'), (72, 7, '%activitymonitor%'), (73, 7, '%utilities%'),
  (80, 0, '%pages%'), (81, 0, '%numbers%'), (82, 0, '%keynote%'), (83, 0, '%word%'), (84, 0, '%excel%'),
  (85, 0, '%powerpoint%'), (86, 0, '%notion%'), (87, 0, '%wonderpen%');

UPDATE screen_activities
SET activity_category = coalesce((SELECT p.category FROM temp.tesmo_v7_patterns AS p
                                  WHERE lower(screen_activities.app_id) LIKE p.pattern
                                  ORDER BY p.rank LIMIT 1), 8);

UPDATE classification_rules
SET activity_category = coalesce((SELECT p.category FROM temp.tesmo_v7_patterns AS p
                                  WHERE lower(classification_rules.pattern) LIKE p.pattern
                                  ORDER BY p.rank LIMIT 1), 8);

DROP TABLE temp.tesmo_v7_patterns;

CREATE INDEX activity_by_activity_category ON screen_activities (activity_category, start_at);
