-- 部门人数统计: head count and salary total per department.
SET PAGESIZE 100
SET LINESIZE 120
PROMPT 部门人数统计
SELECT d.dept_name,
       COUNT(e.emp_id)        AS head_count,
       NVL(SUM(e.salary), 0)  AS salary_total
  FROM departments d
  LEFT JOIN employees e ON e.dept_id = d.dept_id
 GROUP BY d.dept_name
 ORDER BY d.dept_name;
