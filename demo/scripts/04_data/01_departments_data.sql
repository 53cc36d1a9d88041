INSERT INTO departments (dept_id, dept_name, location) VALUES (10, 'Finance', 'Shanghai');
INSERT INTO departments (dept_id, dept_name, location) VALUES (20, 'Research', 'Beijing');
INSERT INTO departments (dept_id, dept_name, location) VALUES (30, 'Sales', 'Guangzhou');
INSERT INTO departments (dept_id, dept_name, location) VALUES (40, 'Operations', 'Chengdu');
COMMIT;
